// quadrel_xdrive: drives a window program on an X display as a person would, for the window
// tests (tests/window/run-window-test). It finds top-level windows by their title, drops files
// on them through the X drag-and-drop protocol (XDND, version 5: this program is the drag
// source), presses keys through the XTEST extension, reads the clipboard, asks a window to close
// as a window manager does, and saves a picture of a window.
//
//   quadrel_xdrive wait TITLE [SECONDS]     until a window of that title is shown (exit 1: not)
//   quadrel_xdrive gone TITLE [SECONDS]     until no window of that title is shown
//   quadrel_xdrive drop TITLE PATH...       drops the files and folders on the window's middle
//   quadrel_xdrive keys TITLE KEY...        focuses the window, then presses each KEY: a keysym
//                                           name, with "alt+", "ctrl+" or "shift+" in front
//   quadrel_xdrive clipboard                prints the clipboard's text (UTF-8)
//   quadrel_xdrive close TITLE              WM_DELETE_WINDOW, as the close box does
//   quadrel_xdrive where TITLE              prints the window's top left corner on the screen: X Y
//   quadrel_xdrive shot TITLE FILE.ppm      the window's picture, as a binary PPM
//
// Titles are compared whole, in UTF-8 (_NET_WM_NAME, else WM_NAME). The display is $DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* display = nullptr;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "quadrel_xdrive: %s\n", why.c_str());
  std::exit(1);
}

Atom Intern(const char* name) {
  return XInternAtom(display, name, False);
}

// A window's title: _NET_WM_NAME (UTF-8) where it has one, else WM_NAME.
std::string Title(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, Intern("_NET_WM_NAME"), 0, 1024, False,
                         Intern("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

bool Viewable(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The shown window of that title at or below `parent`, two levels deep (a window manager's
// frame may stand between the root and the program's window); None when there is none.
Window FindBelow(Window parent, const std::string& title, int depth) {
  Window root = None;
  Window parent_of = None;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) {
    return None;
  }
  for (unsigned int i = count; i-- > 0 && found == None;) {  // topmost first
    if (Viewable(children[i]) && Title(children[i]) == title) {
      found = children[i];
    } else if (depth > 0) {
      found = FindBelow(children[i], title, depth - 1);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

Window Find(const std::string& title) {
  return FindBelow(DefaultRootWindow(display), title, 1);
}

Window WaitFor(const std::string& title, double seconds, bool shown) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    const Window window = Find(title);
    if ((window != None) == shown) {
      return window;
    }
    if (Clock::now() > deadline) {
      Fail("no window \"" + title + "\" " + (shown ? "came" : "went") + " in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Handles events until `done` takes one or `seconds` pass (false then). A request for the data
// of a drag, which a drop target may make at any moment, is answered on the way with `offer`.
bool Serve(const std::function<bool(const XEvent&)>& done, double seconds,
           const std::string& offer = std::string()) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (Clock::now() < deadline) {
    if (XPending(display) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = None;
      if (request.target == Intern("text/uri-list")) {
        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(offer.data()),
                        static_cast<int>(offer.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(display, request.requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (done(event)) {
      return true;
    }
  }
  return false;
}

void SendClientMessage(Window target, Atom type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) {
    event.xclient.data.l[i] = data[i];
  }
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// The window at or below `window` that takes drops (has XdndAware), or None.
Window DropTarget(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool aware =
      XGetWindowProperty(display, window, Intern("XdndAware"), 0, 1, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      type != None;
  if (data != nullptr) {
    XFree(data);
  }
  return aware ? window : None;
}

std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char character : path) {
    const auto c = static_cast<unsigned char>(character);
    if (std::isalnum(c) != 0 || std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void Drop(const std::string& title, const std::vector<std::string>& paths) {
  const Window window = WaitFor(title, 30, true);
  const Window target = DropTarget(window);
  if (target == None) {
    Fail("window \"" + title + "\" takes no drops (no XdndAware)");
  }
  std::string list;
  for (const std::string& path : paths) {
    char* absolute = realpath(path.c_str(), nullptr);
    if (absolute == nullptr) {
      Fail("no file " + path);
    }
    list += FileUri(absolute) + "\r\n";
    std::free(absolute);
  }
  const Window source =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = Intern("XdndSelection");
  const Atom uri_list = Intern("text/uri-list");
  XSetSelectionOwner(display, selection, source, CurrentTime);

  XWindowAttributes attributes{};
  XGetWindowAttributes(display, target, &attributes);
  int x = 0;
  int y = 0;
  Window child = None;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);

  const auto source_id = static_cast<long>(source);
  const auto client_message = [source](const char* type) {
    return [source, type](const XEvent& event) {
      return event.type == ClientMessage && event.xclient.window == source &&
             event.xclient.message_type == Intern(type);
    };
  };
  SendClientMessage(target, Intern("XdndEnter"),
                    {source_id, 5L << 24, static_cast<long>(uri_list), 0, 0});
  SendClientMessage(target, Intern("XdndPosition"),
                    {source_id, 0, (static_cast<long>(x) << 16) | y, CurrentTime,
                     static_cast<long>(Intern("XdndActionCopy"))});
  bool accepted = false;
  const bool answered = Serve(
      [&](const XEvent& event) {
        if (!client_message("XdndStatus")(event)) {
          return false;
        }
        accepted = (event.xclient.data.l[1] & 1) != 0;
        return true;
      },
      10, list);
  if (!answered || !accepted) {
    SendClientMessage(target, Intern("XdndLeave"), {source_id, 0, 0, 0, 0});
    Fail("window \"" + title + "\" did not accept the drop");
  }
  SendClientMessage(target, Intern("XdndDrop"), {source_id, 0, CurrentTime, 0, 0});
  // The target asks for the list (if it has not yet), then says it is done.
  if (!Serve(client_message("XdndFinished"), 30, list)) {
    Fail("the drop on \"" + title + "\" did not finish");
  }
}

void Keys(const std::string& title, const std::vector<std::string>& keys) {
  const Window window = WaitFor(title, 30, true);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (std::string key : keys) {
    std::vector<KeyCode> held;
    for (const auto& [prefix, modifier] : {std::pair<const char*, const char*>{"alt+", "Alt_L"},
                                           {"ctrl+", "Control_L"},
                                           {"shift+", "Shift_L"}}) {
      if (key.rfind(prefix, 0) == 0) {
        held.push_back(XKeysymToKeycode(display, XStringToKeysym(modifier)));
        key.erase(0, std::strlen(prefix));
      }
    }
    const KeySym symbol = XStringToKeysym(key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
      Fail("no key " + key);
    }
    for (const KeyCode modifier : held) {
      XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void PrintClipboard() {
  const Window requestor =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = Intern("QUADREL_CLIPBOARD");
  XConvertSelection(display, Intern("CLIPBOARD"), Intern("UTF8_STRING"), property, requestor,
                    CurrentTime);
  XFlush(display);
  bool text = false;
  const bool answered = Serve(
      [&](const XEvent& event) {
        if (event.type != SelectionNotify || event.xselection.requestor != requestor) {
          return false;
        }
        text = event.xselection.property != None;
        return true;
      },
      10);
  if (!answered || !text) {
    Fail("the clipboard holds no text");
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type,
                     &format, &count, &after, &data);
  if (data != nullptr) {
    std::fwrite(data, 1, count, stdout);
    XFree(data);
  }
}

void Close(const std::string& title) {
  const Window window = WaitFor(title, 30, true);
  SendClientMessage(window, Intern("WM_PROTOCOLS"),
                    {static_cast<long>(Intern("WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0});
}

void Where(const std::string& title) {
  const Window window = WaitFor(title, 30, true);
  int x = 0;
  int y = 0;
  Window child = None;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  std::printf("%d %d\n", x, y);
}

void Shot(const std::string& title, const std::string& file) {
  const Window window = WaitFor(title, 30, true);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    Fail("no picture of \"" + title + "\"");
  }
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    Fail("cannot write " + file);
  }
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                    static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                    static_cast<unsigned char>(pixel & image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
  XDestroyImage(image);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    Fail("usage: quadrel_xdrive wait|gone|drop|keys|clipboard|close|where|shot ...");
  }
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    Fail("cannot open the display");
  }
  const std::string& command = args[0];
  const auto seconds = [&args] { return args.size() > 2 ? std::atof(args[2].c_str()) : 30.0; };
  if (command == "clipboard") {
    PrintClipboard();
  } else if (args.size() < 2) {
    Fail(command + ": which window?");
  } else if (command == "wait") {
    WaitFor(args[1], seconds(), true);
  } else if (command == "gone") {
    WaitFor(args[1], seconds(), false);
  } else if (command == "drop") {
    Drop(args[1], {args.begin() + 2, args.end()});
  } else if (command == "keys") {
    Keys(args[1], {args.begin() + 2, args.end()});
  } else if (command == "close") {
    Close(args[1]);
  } else if (command == "where") {
    Where(args[1]);
  } else if (command == "shot" && args.size() == 3) {
    Shot(args[1], args[2]);
  } else {
    Fail("unknown command " + command);
  }
  XCloseDisplay(display);
  return 0;
}
