// The configuration file and the closing flag.
#include "brinx/cfg/cfg_file.h"

#include "brinx/base/base_func.h"
#include "brinx/util/util_dumper.h"
#include "brinx/util/util_singleton.h"

namespace brinx {

namespace {
const char* const kDefaultFile = "p2p_config.pml";
const char* const kFileVariable = "DAVO_CLI_CFG_FILE";
// Kept per thread, so that loading() tells a thread about its own call only; other threads still
// read false.
thread_local bool tlsLoading = false;

// The destructor clears the mark also when loading throws, so a failed load does not leave
// loading() true.
struct LoadingMark {
    LoadingMark() { tlsLoading = true; }
    ~LoadingMark() { tlsLoading = false; }
};
}  // namespace

bool System::closing_ = false;

ConfigFile& ConfigFile::instance() {
    // An object already made is returned before the mark is set, so ordinary calls do not turn
    // loading() on.
    if (ConfigFile* made = __atomic_load_n(&Singleton_T<ConfigFile>::ptr(), __ATOMIC_ACQUIRE)) return *made;
    LoadingMark mark;
    return *Singleton_T<ConfigFile>::instance(__FILE__, __LINE__, "instance");
}

void ConfigFile::destroy() { Singleton_T<ConfigFile>::destroy(); }

bool ConfigFile::loading() { return tlsLoading; }

ConfigFile::ConfigFile() : enable_(false), config_(brinx::getenv(kFileVariable)), codepage_(936) { load(); }

ConfigFile& ConfigFile::load() {
    // An empty name, from the environment or from load(file), falls back to the default file.
    if (config_.empty()) config_ = kDefaultFile;
    mps_.from(istr(config_), pml::from_file(), false);
    // Set again on each load: a file without the key is enabled even after one that said off.
    enable_ = true;
    // The writing look-up: missing keys are added empty and the defaults stand.
    bool on = true;
    if (mps_[istr("enable")] >> on) enable_ = on;
    // Starts from the current value, so a file without the key keeps the codepage read earlier,
    // 936 at first.
    unsigned long page = codepage_;
    if (mps_[istr("codepage")] >> page) codepage_ = static_cast<Ulong::value_type>(page);
    return *this;
}

ConfigFile& ConfigFile::load(const istr& file) {
    config_ = file;
    return load();
}

bool ConfigFile::empty() const { return mps_.unit().empty(); }

// With enable off the caller gets empty_, while empty() still judges what was read.
const pml::stream& ConfigFile::mps() const { return enable_ ? mps_ : empty_; }

unsigned long ConfigFile::codepage() { return instance().codepage_; }

void ConfigFile::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::ConfigFile", "@");
    d.field("enable_", static_cast<bool>(enable_));
    d.field("config_", config_);
    d.field("mps_", mps_);
    d.field("codepage_", codepage_.value());
}

}  // namespace brinx
