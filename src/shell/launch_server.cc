#include "shell/launch_server.h"

#include <glib-unix.h>

#include <memory>

#include "lib/launch_request.h"
#include "shell/gtk_app.h"

namespace qr::shell {
namespace {

// A launch writes its request at once; one that does not in this time is not one of ours.
constexpr guint kRequestTimeoutMs = 2000;
// Connections taken per wake-up; more wait for the next turn of the loop.
constexpr int kAcceptsPerTurn = 16;

struct Client {
  GtkApp* app;
  LaunchConnection connection;
  guint io = 0;
  guint timer = 0;
};

void drop(Client* client) {
  if (client->io != 0) g_source_remove(client->io);
  if (client->timer != 0) g_source_remove(client->timer);
  delete client;
}

gboolean on_request(gint, GIOCondition, gpointer data) {
  auto* client = static_cast<Client*>(data);
  auto read = client->connection.read_available();
  if (read && !*read) return G_SOURCE_CONTINUE;
  if (read) {
    client->app->present_for_launch((*read)->startupId);
    client->connection.answer(kLaunchShown);
  }
  client->io = 0;  // this source ends with the return below
  drop(client);
  return G_SOURCE_REMOVE;
}

gboolean on_silence(gpointer data) {
  auto* client = static_cast<Client*>(data);
  client->timer = 0;  // this source ends with the return below
  drop(client);
  return G_SOURCE_REMOVE;
}

gboolean on_connection(gint listen_fd, GIOCondition, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    const int fd = accept_launch(listen_fd);
    if (fd < 0) break;
    auto* client = new Client{app, LaunchConnection(fd)};
    client->io = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               &on_request, client);
    client->timer = g_timeout_add(kRequestTimeoutMs, &on_silence, client);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void serve_launches(GtkApp& app, int listen_fd) {
  g_unix_fd_add(listen_fd, G_IO_IN, &on_connection, &app);
}

}  // namespace qr::shell
