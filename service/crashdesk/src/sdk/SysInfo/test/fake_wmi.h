#pragma once
// Management objects and connections the collector tests fill, and the bytes of "system.txt" text.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SysInfo.h"

namespace sysinfo_test {

// The UTF-16LE bytes of a text.
inline std::string utf16(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

inline WmiValue text(const std::wstring& value) { return {WmiValue::String, value, 0}; }
inline WmiValue null() { return {}; }

class FakeObject : public IWmiObject {
public:
    FakeObject() = default;
    explicit FakeObject(std::map<std::wstring, WmiValue> v) : values(std::move(v)) {}
    std::map<std::wstring, WmiValue> values;
    bool Get(const wchar_t* property, WmiValue& value) const override {
        auto it = values.find(property);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
};

using Properties = std::map<std::wstring, WmiValue>;

// Answers a query naming one of classes with its objects and any other with objects; fails every query when fail
// is set and those naming a class in failing.
class FakeServices : public IWmiServices {
public:
    std::vector<Properties> objects;
    std::map<std::wstring, std::vector<Properties>> classes;
    std::vector<std::wstring> failing;
    bool fail = false;
    std::vector<std::wstring> queries;
    std::vector<std::unique_ptr<IWmiObject>> Query(const std::wstring& wql) override {
        std::vector<std::unique_ptr<IWmiObject>> out;
        Execute(wql, out);
        return out;
    }
    bool Execute(const std::wstring& wql, std::vector<std::unique_ptr<IWmiObject>>& out) override {
        queries.push_back(wql);
        out.clear();
        if (fail) return false;
        for (const std::wstring& name : failing)
            if (wql.find(name) != std::wstring::npos) return false;
        const std::vector<Properties>* answer = &objects;
        for (const auto& c : classes)
            if (wql.find(c.first) != std::wstring::npos) answer = &c.second;
        for (const auto& o : *answer) out.push_back(std::make_unique<FakeObject>(o));
        return true;
    }
};

// Installs services as the management connection for one test; removes it afterwards.
class ProviderScope {
public:
    explicit ProviderScope(std::shared_ptr<IWmiServices> services) {
        SetWmiProvider([services] { return services; });
    }
    ~ProviderScope() { SetWmiProvider(nullptr); }
};

}  // namespace sysinfo_test
