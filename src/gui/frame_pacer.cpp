// GLFW's input callbacks only flag that something happened; ImGui's backend,
// installed afterwards, chains to them and does the actual input handling.
#include "gui/frame_pacer.h"

#include <GLFW/glfw3.h>

namespace tarnwick::gui {
namespace {

constexpr double kAnimationInterval = 1.0 / 60.0;

void note(GLFWwindow* window) {
  static_cast<FramePacer*>(glfwGetWindowUserPointer(window))->note_input();
}

}  // namespace

FramePacer::FramePacer(GLFWwindow* window) : window_(window) {
  glfwSetWindowUserPointer(window, this);
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { note(w); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { note(w); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { note(w); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { note(w); });
  glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { note(w); });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { note(w); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { note(w); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { note(w); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { note(w); });
}

void FramePacer::wait_for_next_frame() {
  if (animating_) {
    glfwWaitEventsTimeout(kAnimationInterval);
  } else if (frames_owed_ > 0) {
    glfwPollEvents();
  } else {
    // An event that none of our callbacks saw changes nothing on screen.
    do {
      glfwWaitEvents();
    } while (!input_seen_ && !woken_.load() && glfwWindowShouldClose(window_) == GLFW_FALSE);
  }
  woken_ = false;
  if (input_seen_) {
    input_seen_ = false;
    frames_owed_ = kSettleFrames;
  }
}

void FramePacer::wake() {
  woken_ = true;
  glfwPostEmptyEvent();
}

void FramePacer::frame_drawn(bool animating) {
  animating_ = animating;
  if (animating) {
    frames_owed_ = kSettleFrames;
  } else if (frames_owed_ > 0) {
    --frames_owed_;
  }
}

}  // namespace tarnwick::gui
