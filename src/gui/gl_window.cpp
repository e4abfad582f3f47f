// GLFW + OpenGL 3.3 core + Dear ImGui setup and the per-frame render.
#include "gui/gl_window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "gui/gl_driver_library.h"
#include "gui/joystick_library.h"
#include "gui/ui_scale.h"

namespace tarnwick::gui {
namespace {

// The toolkit needs some size; this one fits the six previews in three columns.
constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 720;

// glfwGetError hands over the calling thread's last error and clears it, so this must run straight
// after the failed call, before another GLFW call can replace the error. With no error recorded,
// the description stays null and `what` is returned alone.
std::string glfw_error(std::string_view what) {
  const char* description = nullptr;
  glfwGetError(&description);
  std::string text(what);
  if (description != nullptr) {
    text += ": ";
    text += description;
  }
  return text;
}

}  // namespace

std::expected<std::unique_ptr<GlWindow>, std::string> GlWindow::open() {
  if (glfwInit() != GLFW_TRUE) {
    return std::unexpected(glfw_error("cannot initialise the window system"));
  }
  keep_joystick_library_loaded();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(kDefaultWidth, kDefaultHeight, "Tarnwick", nullptr, nullptr);
  if (window == nullptr) {
    // The message is built before glfwTerminate, while GLFW's error text can still be read. No
    // GlWindow exists yet, so GLFW has to be shut down by hand here.
    std::string error = glfw_error("cannot create the window with an OpenGL 3.3 context");
    glfwTerminate();
    return std::unexpected(std::move(error));
  }
  glfwMakeContextCurrent(window);
  keep_gl_driver_loaded();
  glfwSwapInterval(1);
  // From here on an early return destroys `opened`, whose destructor cleans up. The constructor
  // also installs the pacer's callbacks, which has to happen before ImGui's backend saves and
  // chains them below.
  std::unique_ptr<GlWindow> opened(new GlWindow(window));

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is kept between runs
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(kUiScale);
  opened->fonts_ = load_fonts(io);
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
    return std::unexpected(std::string("cannot attach the user interface to the window"));
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    ImGui_ImplGlfw_Shutdown();
    return std::unexpected(std::string("cannot set up OpenGL drawing"));
  }
  return opened;
}

GlWindow::GlWindow(GLFWwindow* window)
    : window_(window), pacer_(std::make_unique<FramePacer>(window)) {}

// A null window_ marks a closed window, so the destructor may call this again after an explicit
// close. The user-data checks skip a backend that open() never got running. The renderer goes
// first because it frees GL objects and needs the context, which dies with the window. Pointers
// from fonts() end with the ImGui context.
void GlWindow::close() {
  if (window_ == nullptr) {
    return;
  }
  if (ImGui::GetCurrentContext() != nullptr) {
    if (ImGui::GetIO().BackendRendererUserData != nullptr) {
      ImGui_ImplOpenGL3_Shutdown();
    }
    if (ImGui::GetIO().BackendPlatformUserData != nullptr) {
      ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext();
  }
  glfwDestroyWindow(window_);
  window_ = nullptr;
}

GlWindow::~GlWindow() {
  close();
  glfwTerminate();
}

void GlWindow::show() { glfwShowWindow(window_); }

bool GlWindow::should_close() const { return glfwWindowShouldClose(window_) == GLFW_TRUE; }

// This just sets the flag that should_close() reads; the window stays until close().
void GlWindow::request_close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

void GlWindow::wait_for_next_frame() { pacer_->wait_for_next_frame(); }

// Both backends go before ImGui::NewFrame, which needs the display size and elapsed time they
// supply.
void GlWindow::begin_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

void GlWindow::end_frame(bool animating) {
  ImGui::Render();
  int width = 0;
  int height = 0;
  // The viewport is in framebuffer pixels, which can differ from the window's size on a scaled
  // display.
  glfwGetFramebufferSize(window_, &width, &height);
  glViewport(0, 0, width, height);
  const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(background.x, background.y, background.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // With a swap interval of 1 the swap is tied to the display's refresh, which limits the rate
  // while animating.
  glfwSwapBuffers(window_);
  pacer_->frame_drawn(animating);
}

}  // namespace tarnwick::gui
