/*
 * Decides whether libcurl needs to be told a proxy for a URL. proxy_override_for() checks the
 * environment through the given lookup and turns to the desktop's GIO resolver only when no
 * variable for that scheme or for all schemes is set.
 */
#include "net/proxy.h"

#include <gio/gio.h>

#include <cstdlib>

namespace qr::net {
namespace {

// `prefix` must be given in lower case, since only `s` is folded.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// What the desktop says, or absent when it has no answer.
std::optional<std::string> desktop_proxy_for(std::string_view url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (resolver == nullptr) return std::nullopt;
  const std::string uri(url);
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, uri.c_str(), nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (proxies != nullptr && proxies[0] != nullptr) {
    // Only the first proxy the resolver offers is used; later alternatives are ignored.
    std::string first = proxies[0];
    if (first == "direct://") {
      // An empty string, unlike an absent value, makes libcurl connect directly.
      out = std::string();
    } else if (starts_with_ci(first, "socks://")) {
      // libcurl does not know the generic scheme; SOCKS5 with remote name resolution is what
      // desktops mean by it.
      out = "socks5h://" + first.substr(8);
    } else {
      out = std::move(first);
    }
  }
  g_strfreev(proxies);
  return out;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::optional<std::string> proxy_override_for(std::string_view url, EnvLookup env) {
  const bool https = starts_with_ci(url, "https://");
  const bool http = !https && starts_with_ci(url, "http://");
  if (!http && !https) return std::nullopt;
  if (http) {
    // The lower-case name wins: with both set, libcurl reads http_proxy itself and HTTP_PROXY is
    // not looked at.
    if (env("http_proxy")) return std::nullopt;  // libcurl reads it
    if (auto upper = env("HTTP_PROXY")) return upper;
  } else if (env("https_proxy") || env("HTTPS_PROXY")) {
    return std::nullopt;
  }
  if (env("all_proxy") || env("ALL_PROXY")) return std::nullopt;
  return desktop_proxy_for(url);
}

}  // namespace qr::net
