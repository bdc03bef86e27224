// FixScreenScan: the installation scan, the one record of what is wrong with the installation:
// duplicate bundles of catalogue products outside the configured folders, bundles of the discontinued
// "qWm Vorn" product, installed products that miss files, an old per-user data folder. Its state and
// operations are static: they exist once per process, read by the controller, the top bar and the
// repair screen, which derives from this class so that they read as FixScreen::scan and so on.
// Main thread only.
#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/os_version.h"

namespace qm {

class Plugin;
class PluginRepository;

class FixScreenScan {
  public:
    // A scan has run since the program started; never cleared.
    static inline bool scanDone = false;
    // Bundles of catalogue products in scanned folders that are not configured ones, in the order
    // found (UTF-8 paths).
    static inline std::vector<std::string> duplicateBundles;
    // Bundles of the old product at 2.0.12 or older (or with an unreadable Info.plist).
    static inline std::vector<std::string> oldProductBundles;
    // An installed product said that files are missing in the last completed scan.
    static inline bool inconsistentFound = false;

    // Without force, after a first scan: false at once, nothing changes. Otherwise scans with the
    // PluginRepository and Configuration in force and returns whether an old product bundle was
    // recorded. A scan that fails is logged and returns false, keeping what it found until then.
    static bool scan(bool force);
    // The product's installed state was read again since the scan: sets inconsistentFound as a
    // scan would now. Looks at that product only, except once after a scan when the product the
    // scan stopped at turns whole: then at every installed one. Nothing before the first scan,
    // which is the one that decides what the start-up shows.
    static void recheckInstalledProduct(const Plugin& plugin);
    // The old data folder exists, the system is too old, or the last scan recorded anything. Does
    // not scan.
    static bool hasIssues();
    // Tested afresh on every call; a status that cannot be read counts as absent.
    static bool oldDataFolderExists();
    // The system's major version is below 11; never without an OS version source.
    static bool systemTooOld();

    // Where the "system too old" test of hasIssues reads the system's version. Without one (the
    // default) that test answers false: a Linux version number says nothing about what the plug-ins
    // need.
    using OSVersionSource = std::function<OSVersion()>;
    static void setOSVersionSource(OSVersionSource source);

    // Whether the bundle is, by file identity (links followed), a catalogue bundle in a configured
    // folder of the Configuration in force, or lies in such a folder: what no fix may delete.
    static bool isConfiguredInstallation(const boost::filesystem::path& bundle);

    // "." and ".." resolved without touching the disk, repeated separators collapsed, and no
    // trailing separator, so two spellings of one folder compare equal.
    static boost::filesystem::path normalizeFolder(const boost::filesystem::path& folder);

  protected:
    FixScreenScan() = default;

  private:
    static bool runScan();
    // Sets inconsistentFound and the damaged products afresh from the installed products of the
    // repository, in its order; untilFirst ends the look at the first damaged one.
    static void recordDamagedProducts(const PluginRepository& repository, bool untilFirst);

    static inline OSVersionSource osVersionSource_;
    // Ids of the products seen missing files since the last scan and not seen whole since: the
    // first one found by the scan, which stops there, or every one once all were looked at.
    static inline std::set<std::wstring> damagedProducts_;
    // False while damagedProducts_ holds only the product the scan stopped at.
    static inline bool damagedProductsComplete_ = true;
};

}  // namespace qm
