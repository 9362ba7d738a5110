// The preferences record kept in settings.json, its default and its three enumerations.
#ifndef QR_DOMAIN_APP_SETTINGS_H_
#define QR_DOMAIN_APP_SETTINGS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/mapping.h"

namespace qr {

enum class ModelSelectMode : std::uint8_t { single, multi };
enum class ComputePreference : std::uint8_t { auto_, cpu_only };
enum class ThemeMode : std::uint8_t { system, light, dark };

inline constexpr std::array<ModelSelectMode, 2> kAllModelSelectModes = {ModelSelectMode::single,
                                                                        ModelSelectMode::multi};
inline constexpr std::array<ComputePreference, 2> kAllComputePreferences = {
    ComputePreference::auto_, ComputePreference::cpu_only};
inline constexpr std::array<ThemeMode, 3> kAllThemeModes = {ThemeMode::system, ThemeMode::light,
                                                            ThemeMode::dark};

inline constexpr std::string_view json_name(ModelSelectMode m) {
  return m == ModelSelectMode::multi ? "multi" : "single";
}
inline constexpr std::string_view json_name(ComputePreference p) {
  return p == ComputePreference::cpu_only ? "cpu_only" : "auto";
}
inline constexpr std::string_view json_name(ThemeMode t) {
  return t == ThemeMode::light ? "light" : t == ThemeMode::dark ? "dark" : "system";
}

std::string default_global_shortcut();                 // "Alt+Shift+R"
std::string default_active_profile_id();               // "default"
std::vector<std::string> default_enabled_model_ids();  // {"tessfold"}

// The user's preferences. Nothing is validated here: each user of a field checks it. Field
// order is the JSON key order and the order of the array form.
struct AppSettings {
  std::uint32_t version = 1;
  bool strictOfflineMode = false;
  std::optional<std::string> customModelSourceUrl;
  bool offlineModelEnabled = true;
  ModelSelectMode modelSelectMode = ModelSelectMode::single;
  std::vector<std::string> enabledModelIds = default_enabled_model_ids();
  ComputePreference computePreference = ComputePreference::auto_;
  bool autoCheckUpdates = true;
  std::uint32_t acceptedDisclaimerVersion = 0;
  bool onboardingCompleted = false;
  RuleConfig rules;
  bool appendGuardPrompt = true;
  bool highlightRestored = true;
  bool autoOpenFolder = true;
  bool autoAddModelTerms = false;
  ThemeMode themeMode = ThemeMode::system;
  std::optional<std::string> customExportDir;
  bool scrubOfficeMetadata = true;
  bool globalShortcutEnabled = true;
  std::string globalShortcut = default_global_shortcut();
  std::string activeProfileId = default_active_profile_id();

  // The default record (same as a default-constructed one).
  static AppSettings default_settings() { return AppSettings{}; }

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace qr

#endif  // QR_DOMAIN_APP_SETTINGS_H_
