#pragma once
// The framework's configuration file: "p2p_config.pml" in the current directory, or the file named by
// the environment variable DAVO_CLI_CFG_FILE, read once at first use and held as a pml tree. Its own
// top-level keys are "enable" (default true; false hides the whole tree) and "codepage" (default 936);
// the unit "log" holds the logger's settings.
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_value.h"
#include "brinx/pml/pml_stream.h"

namespace brinx {

class dumper;

// The process-wide configuration, made on first use of instance(). Any thread may read it; only load() changes it.
class BRINX_API ConfigFile {
public:
    // The configuration, made (and the file read) on first use. A file that the pml reader rejects
    // throws DecodeException and nothing is made: the next call tries again.
    static ConfigFile& instance();
    // The next instance() reads the file again.
    static void destroy();
    // True while the calling thread is reading the file inside instance().
    static bool loading();

    ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Reads the file (a file that does not open leaves an empty tree and the defaults). WARNING: not
    // guarded; only while no other thread reads the configuration.
    ConfigFile& load();
    // Names the file, then load().
    ConfigFile& load(const istr& file);

    // The file's tree has no name, type or value, whatever "enable" says.
    bool empty() const;
    // The tree, or an always empty stream when "enable" is false.
    const pml::stream& mps() const;
    bool enabled() const { return enable_; }
    const String& filename() const { return config_; }
    static unsigned long codepage();
    void dump(dumper& d) const;

private:
    Bit enable_;
    String config_;
    pml::stream mps_;
    pml::stream empty_;
    Ulong codepage_;
};

// A process-wide closing flag for hosts; nothing in the framework reads it.
class BRINX_API System {
public:
    static void close() { closing_ = true; }
    static bool closing() { return closing_; }

private:
    static bool closing_;
};

}  // namespace brinx
