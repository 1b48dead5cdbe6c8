#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace norvellix {

// The listening sockets of the displays this program shows its windows on: the Wayland
// compositor's (WAYLAND_DISPLAY) and the local X server's (DISPLAY), each as a path or, for an
// abstract socket, "@" and its name.
QStringList display_socket_names();

// Whether the process `pid` holds a connection to one of the listening Unix sockets `names` (as
// display_socket_names() gives them): whether it is a client of that display server. Read from
// the process's open files and the kernel's table of Unix sockets (sock_diag); false when either
// cannot be read.
bool process_connects_to(std::int64_t pid, const QStringList &names);

} // namespace norvellix
