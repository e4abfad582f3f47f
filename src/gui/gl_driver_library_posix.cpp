// Mesa's DRI drivers are the loaded objects named .../dri/<name>_dri.so.
#include "gui/gl_driver_library.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string_view>
#endif

namespace tarnwick::gui {

void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so")) {
          // RTLD_NOLOAD takes the loaded object as it is; RTLD_NODELETE keeps it
          // past every dlclose. The handle's reference is never given back.
          (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
#endif
}

}  // namespace tarnwick::gui
