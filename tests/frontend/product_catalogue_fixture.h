// ProductCatalogueFixture: a small catalogue for the product actions, read into a registered
// PluginRepository inside the process sandbox, and a way to say what is installed.
//   1.0.0: core, synth (AU, VST3), strings (content bank), old (AU)
//   2.0.0: core, synth, strings, delay (AU)
//   3.0.0: core
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <map>
#include <string>
#include <vector>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "net/data_loader.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/immediate_task_executor.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/support/sandbox_root.h"

namespace qm::test {

inline constexpr std::uint32_t kRelease1 = 0x010000;
inline constexpr std::uint32_t kRelease2 = 0x020000;
inline constexpr std::uint32_t kRelease3 = 0x030000;

inline const char* const kProductCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core1.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth1.zip",
         "formats": ["au", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings1.zip",
         "formats": ["bank"]},
        {"id": "old", "displayName": "Old", "fileName": "Old", "packageMac": "old1.zip", "formats": ["au"]}]},
    {"version": 131072, "date": 0, "notes": "two", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core2.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth2.zip",
         "formats": ["au", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings2.zip",
         "formats": ["bank"]},
        {"id": "delay", "displayName": "Delay", "fileName": "Delay", "packageMac": "delay2.zip",
         "formats": ["au"]}]},
    {"version": 196608, "date": 0, "notes": "three", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core3.zip",
         "formats": ["anvilbase"]}]}]})";

// The row of a format in a table.
// One product whose name is longer than a line of a narrow window and holds no space, but mark-up
// characters, and the catalogue that lists only it.
inline const std::wstring kLongProductName = L"[b|Quill]<b>" + std::wstring(100, L'N') + L"Marshland";
inline std::string longNameCatalogue() {
    return R"({"releases": [{"version": 65536, "date": 0, "notes": "", "plugins": [
                {"id": "long", "displayName": ")" +
           wideToUtf8(kLongProductName) +
           R"(", "fileName": "Long", "packageMac": "l.zip", "formats": ["au"]}]}]})";
}

inline InstallLocation& rowOf(Configuration& configuration, PluginFormat format) {
    for (InstallLocation& location : configuration.locations) {
        if (location.format == format)
            return location;
    }
    throw std::logic_error("no row of that format");
}

// Ids of plug-ins, in order.
inline std::vector<std::wstring> idsOf(const std::vector<boost::shared_ptr<Plugin>>& plugins) {
    std::vector<std::wstring> ids;
    for (const auto& plugin : plugins)
        ids.push_back(plugin->id());
    return ids;
}

class ProductCatalogueFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { processSandboxRoot(); }

    ProductCatalogueFixture() {
        boost::filesystem::remove_all(processSandboxRoot().root() / "Library");
        boost::filesystem::create_directories(processSandboxRoot().dataFolder());
        scope_.add(&configuration_);
        scope_.add<DataLoader>(&catalogueLoader_);
        scope_.add<ErrorHandler>(&errors_);
        scope_.add<TaskExecutor>(&immediate_);
        scope_.add(&commandClient_);
        scope_.add(&repository_);
    }

    // Reads the catalogue (the reload runs at once under the immediate executor).
    void loadCatalogue() { ASSERT_TRUE(repository_.reload()); }

    // Exactly these products are installed, each at its version text, in the first enabled row its
    // kind goes to; then every product rescans, the engine last.
    void setInstalled(const std::map<std::wstring, std::string>& installed) {
        for (const auto& plugin : repository_.plugins()) {
            for (const InstallLocation& row : configuration_.locations) {
                boost::filesystem::remove_all(bundlePath(row, plugin->fileName()));
            }
            const auto it = installed.find(plugin->id());
            if (it == installed.end())
                continue;
            const PluginFormat format = plugin->hasFormat(L"anvilbase") ? PluginFormat::Core
                                        : plugin->hasFormat(L"bank")    ? PluginFormat::Bank
                                                                        : PluginFormat::AU;
            writeBundle(bundlePath(rowOf(configuration_, format), plugin->fileName()), it->second);
        }
        for (const auto& plugin : repository_.plugins())
            plugin->rescanInstalled();
    }

    Configuration configuration_;
    FakeDataLoader catalogueLoader_{FakeFileFuture::withData(kProductCatalogue)};
    RecordingErrorHandler errors_;
    ImmediateTaskExecutor immediate_;
    CommandClient commandClient_;
    PluginRepository repository_;
    ContextScope scope_;
};

}  // namespace qm::test
