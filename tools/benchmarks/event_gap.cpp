// Measures how long a program goes without handling its window's events:
// it pings the window as window managers do (_NET_WM_PING, which the
// program answers from its event handling) every 2 ms, and when it is
// stopped (TERM or INT) prints the longest wait for an answer in ms. It
// needs a display without a window manager.
//
//   event_gap WINDOW

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) { stopped = 1; }

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: event_gap WINDOW\n", stderr);
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    std::fputs("event_gap: no display\n", stderr);
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  // The program answers on the root window, to the window manager: on a
  // display of its own the probe takes that part.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);

  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  long answered = 0;
  for (std::uint32_t sequence = 1; !stopped; ++sequence) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = sequence;
    message.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const Clock::time_point sent = Clock::now();
    bool answer = false;
    while (!answer && !stopped) {
      pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
      poll(&ready, 1, 50);
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event);
        answer = answer || ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                            reply->data.data32[0] == ping && reply->data.data32[1] == sequence);
        std::free(event);
      }
      if (xcb_connection_has_error(connection) != 0) stopped = 1;
    }
    longest = std::max(longest, Clock::now() - sent);
    if (answer) ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  xcb_disconnect(connection);
  std::printf("%.1f ms longest wait for the window to answer (%ld answers)\n",
              std::chrono::duration<double, std::milli>(longest).count(), answered);
  return 0;
}
