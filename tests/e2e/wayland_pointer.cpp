// A pointer for a headless Wayland compositor, which has no input device of
// its own: a virtual pointer (the wlroots virtual-pointer protocol, which
// sway offers) that moves and clicks as a mouse does. Debian packages neither
// the protocol's description nor a tool that speaks it, so the two interfaces
// are declared here.
//
// Usage: wayland_pointer <output width> <output height>   (uses $WAYLAND_DISPLAY)
// Reads commands from standard input, one a line, and answers each with "ok"
// once the compositor has handled it:
//   click X Y    move to output pixel (X, Y) and press and release the left button
//   move X Y     move only
// Exits 0 at the end of its input, 2 on a usage or connection error.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Requests of zwlr_virtual_pointer_v1, version 1, in protocol order.
enum PointerRequest : uint32_t { Motion, MotionAbsolute, Button, Axis, Frame, AxisSource, AxisStop, AxisDiscrete, Destroy };
// Requests of zwlr_virtual_pointer_manager_v1, version 1.
enum ManagerRequest : uint32_t { CreateVirtualPointer, DestroyManager };

extern const wl_interface pointerInterface;

const wl_interface* noTypes[5] = {};
const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};

const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},       {"motion_absolute", "uuuuu", noTypes}, {"button", "uuu", noTypes},
    {"axis", "uuf", noTypes},         {"frame", "", noTypes},                {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes},     {"axis_discrete", "uufi", noTypes},    {"destroy", "", noTypes},
};
const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
};

const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};
const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};

struct Globals {
  wl_proxy* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, managerInterface.name) == 0) {
    static_cast<Globals*>(data)->manager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
  }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

uint32_t now() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool parse(std::string_view text, uint32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (argc != 3 || !parse(argv[1], width) || !parse(argv[2], height) || width == 0 || height == 0) {
    std::fprintf(stderr, "usage: wayland_pointer <output width> <output height>\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_pointer: cannot connect to the compositor\n");
    return 2;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &globals);
  wl_display_roundtrip(display);
  if (!globals.manager) {
    std::fprintf(stderr, "wayland_pointer: the compositor offers no virtual pointer\n");
    return 2;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, CreateVirtualPointer, &pointerInterface, nullptr,
                                                   nullptr);
  wl_display_roundtrip(display);
  std::cout << "ok" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string_view text(line);
    const auto first = text.find(' ');
    const auto second = text.find(' ', first == std::string_view::npos ? first : first + 1);
    uint32_t x = 0;
    uint32_t y = 0;
    const std::string_view command = text.substr(0, first);
    if (second == std::string_view::npos || (command != "click" && command != "move") ||
        !parse(text.substr(first + 1, second - first - 1), x) || !parse(text.substr(second + 1), y) || x >= width ||
        y >= height) {
      std::cout << "error: " << line << std::endl;
      continue;
    }
    wl_proxy_marshal(pointer, MotionAbsolute, now(), x, y, width, height);
    wl_proxy_marshal(pointer, Frame);
    if (command == "click") {
      wl_proxy_marshal(pointer, Button, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      wl_proxy_marshal(pointer, Frame);
      wl_proxy_marshal(pointer, Button, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
      wl_proxy_marshal(pointer, Frame);
    }
    if (wl_display_roundtrip(display) < 0) {
      std::fprintf(stderr, "wayland_pointer: lost the compositor\n");
      return 2;
    }
    std::cout << "ok" << std::endl;
  }
  wl_proxy_marshal(pointer, Destroy);
  wl_proxy_destroy(pointer);
  wl_proxy_marshal(globals.manager, DestroyManager);
  wl_proxy_destroy(globals.manager);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
