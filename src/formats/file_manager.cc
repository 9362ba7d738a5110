#include "formats/file_manager.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/message.h"
#include "base/os_error.h"

namespace qr {
namespace {

constexpr char kFileManagerName[] = "org.freedesktop.FileManager1";
// Milliseconds for each of the two queries in bus_name_available, so together they can hold the
// caller for about four seconds.
constexpr int kBusCallTimeoutMs = 2000;

// True when `name` has an owner on the bus or the bus can start one for it.
bool bus_name_available(GDBusConnection* bus, const char* name) {
  GError* error = nullptr;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs,
      nullptr, &error);
  if (!owned) {
    g_clear_error(&error);
    return false;
  }
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (has_owner) return true;

  // `error` is still null here because the first call succeeded, as GLib requires of a GError that
  // is passed in again.
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMs, nullptr, &error);
  if (!names) {
    g_clear_error(&error);
    return false;
  }
  bool found = false;
  GVariantIter* iter = nullptr;
  const gchar* each = nullptr;
  // "&s" lends a pointer into `names`, so leaving the loop at a match leaves no string to free,
  // and `names` has to outlive the comparison.
  g_variant_get(names, "(as)", &iter);
  while (!found && g_variant_iter_loop(iter, "&s", &each)) found = g_strcmp0(each, name) == 0;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

// True means only that the request was sent off: a failure reported by the service is not seen,
// and no fallback follows it.
bool system_show_item(const std::string& file_uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const bool available = bus_name_available(bus, kFileManagerName);
  if (available) {
    GVariantBuilder uris;
    // g_variant_new below consumes the builder's contents, so the builder needs no clearing.
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", file_uri.c_str());
    // No callback: the message goes out without a reply being awaited. The bus connection is
    // the process-wide shared one, so it outlives this call and delivers the message.
    g_dbus_connection_call(bus, kFileManagerName, "/org/freedesktop/FileManager1", kFileManagerName,
                           "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  g_object_unref(bus);
  return available;
}

Status system_open_folder(const std::string& folder_uri) {
  // Only the handler for folders is asked, whatever the URI names, so nothing but a file manager
  // is ever started by this.
  GAppInfo* app = g_app_info_get_default_for_type("inode/directory", FALSE);
  if (!app) return Err("未找到可打开文件夹的程序");
  // A one-element list on the stack, so there is no list to free; the cast is needed because GList
  // holds a non-const pointer.
  GList uris = {const_cast<char*>(folder_uri.c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_uris(app, &uris, nullptr, &error);
  g_object_unref(app);
  if (!ok) {
    // Copied before g_clear_error frees the message.
    std::string text = error && error->message ? error->message : "启动失败";
    g_clear_error(&error);
    return Err(std::move(text));
  }
  return Ok();
}

// The slash is kept too, since it separates path segments and must not be escaped.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Expects the form absolute_path_for returns: "/a/b" gives "/a" and "/b" gives "/", but "/a/b/"
// would give "/a/b" itself.
std::string parent_of(const std::string& absolute) {
  const auto parent = std::filesystem::path(absolute).parent_path();
  return parent.empty() ? std::string("/") : parent.string();
}

}  // namespace

const FileManagerBackend& system_file_manager_backend() {
  // Allocated once and never deleted, so the reference stays valid even during static destruction.
  static const auto* backend = new FileManagerBackend{system_show_item, system_open_folder};
  return *backend;
}

std::string absolute_path_for(std::string_view path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.empty()) p = ".";
  auto abs = std::filesystem::absolute(p, ec);
  // Without a usable working folder, the path is taken from the root, so the result still starts
  // with a slash.
  if (ec) abs = std::filesystem::path("/") / p;
  // Normalizing works on the text alone: "/w/x/../b/" becomes "/w/b", even where x is a symbolic
  // link to elsewhere.
  std::string out = abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string file_uri_for_absolute_path(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : absolute_path) {
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15. Escaping goes byte by
    // byte: "é" in UTF-8 becomes %C3%A9.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

Status reveal_in_file_manager(std::string_view path, const FileManagerBackend& backend) {
  const std::string absolute = absolute_path_for(path);
  if (backend.show_item(file_uri_for_absolute_path(absolute))) return Ok();
  std::string folder = parent_of(absolute);
  // The root already ends in a slash and would otherwise become "//".
  if (folder.size() > 1) folder += '/';
  auto opened = backend.open_folder(file_uri_for_absolute_path(folder));
  if (!opened) return Err(message("打开文件管理器失败: {}", opened.error()));
  return Ok();
}

Status reveal_in_file_manager(std::string_view path) {
  return reveal_in_file_manager(path, system_file_manager_backend());
}

Status open_directory_in_file_manager(std::string_view dir, const FileManagerBackend& backend) {
  std::string absolute = absolute_path_for(dir);
  struct stat st;
  // Only an existing non-folder is refused here; when stat fails, the path still goes to the
  // backend, whose error is then reported.
  if (::stat(absolute.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return Err(message("在文件管理器中打开目录失败: {}", os_error_text(ENOTDIR)));
  }
  if (absolute.size() > 1) absolute += '/';
  auto opened = backend.open_folder(file_uri_for_absolute_path(absolute));
  if (!opened) return Err(message("在文件管理器中打开目录失败: {}", opened.error()));
  return Ok();
}

Status open_directory_in_file_manager(std::string_view dir) {
  return open_directory_in_file_manager(dir, system_file_manager_backend());
}

}  // namespace qr
