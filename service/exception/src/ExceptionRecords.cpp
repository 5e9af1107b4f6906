// The record kinds and their JSON form.
#include <json/json.h>

#include <ctime>

#include "exception_internal.h"
#include "kelto_os_time.h"

namespace kelto_exception {

// Builds the record kinds and turns them into JSON and back. Each kind names its members once, in
// fields(), and the visitor passed in sets the direction: Writer copies them into an object,
// Reader overwrites them from one. toJson adds the type code and the time itself. fromJson never
// reads the type, so a caught text needs makeRecord first to pick the class by code, then fromJson
// to fill it.
std::string timeNow() {
    // The reentrant local time: raises run on any thread.
    const time_t now = static_cast<time_t>(ZORP_GetSysTimeSec());
    struct tm local {};
    // A failed conversion gives an empty time, so the record is still made.
    if (ZORP_LocalTime_S(&local, &now) != 0) return std::string();
    char text[256];
    const size_t n = ZORP_StrFtime(text, sizeof text, "%c", &local);
    return std::string(text, n);
}

}  // namespace kelto_exception

namespace {

using kelto_exception::BadMember;

// Constructing a std::string from null is undefined; the constructors below rely on this for their
// null defaults.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// The compact writer: no blanks, members in name order, everything beyond ASCII as \u escapes.
std::string write(const Json::Value& object) {
    // Built once, on the first call; C++ makes that initialization safe when several raising
    // threads arrive together.
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        // An empty indentation also removes the line breaks between members. Line breaks inside
        // texts are escaped, so the line feed added below is the only one in the result.
        b["indentation"] = "";
        b["emitUTF8"] = false;
        return b;
    }();
    return Json::writeString(builder, object) + "\n";
}

// A missing member reads as empty or 0, as the JSON library's conversions give; a member of another kind
// (an object for a text, a text or a fraction for an integer) refuses the whole record.
std::string readText(const Json::Value& object, const char* name) {
    // The const operator[] adds nothing and gives a null value for an absent name, so an explicit
    // JSON null reads like a missing member.
    const Json::Value& member = object[name];
    if (member.isNull()) return std::string();
    if (!member.isString()) throw BadMember{name};
    return member.asString();
}

int32_t readInt(const Json::Value& object, const char* name) {
    const Json::Value& member = object[name];
    if (member.isNull()) return 0;
    // isInt goes by value and 32-bit range: 1.5 and 4294967296 are refused, and asInt below cannot
    // overflow.
    if (!member.isInt()) throw BadMember{name};
    return member.asInt();
}

// Puts the members into a JSON object.
class Writer final : public FieldVisitor {
public:
    explicit Writer(Json::Value& object) : object_(object) {}
    void text(const char* name, std::string& value) override { object_[name] = value; }
    void integer(const char* name, int32_t& value) override { object_[name] = value; }

private:
    Json::Value& object_;
};

// Takes the members from a parsed object.
class Reader final : public FieldVisitor {
public:
    explicit Reader(const Json::Value& object) : object_(object) {}
    // readText throws before the assignment, so a refused member keeps its old value while those
    // visited earlier are already replaced.
    void text(const char* name, std::string& value) override { value = readText(object_, name); }
    void integer(const char* name, int32_t& value) override { value = readInt(object_, name); }

private:
    const Json::Value& object_;
};

}  // namespace

// Records from makeRecord are stamped too; fromJson then replaces the stamp, with an empty text if
// the object has no time.
keltoException::keltoException(int32_t type, const char* function, const char* module)
    : time_(kelto_exception::timeNow()), module_(text(module)), function_(text(function)), type_(type) {}

// The order of insertion does not matter, since Json::Value keeps members sorted: stage "login"
// with reason 7 gives reason, stage, time, type.
std::string keltoException::toJson() const {
    Json::Value object(Json::objectValue);
    object["type"] = type_;
    object["time"] = time_;
    Writer writer(object);
    // Writing leaves the fields as they are.
    const_cast<keltoException*>(this)->fields(writer);
    return write(object);
}

void keltoException::fromJson(const Json::Value& object) {
    Reader reader(object);
    reader.text("time", time_);
    fields(reader);
}

void keltoException::place(FieldVisitor& visit) {
    visit.text("module", module_);
    visit.text("function", function_);
}

keltoNullException::keltoNullException(const char* param, const char* function, const char* module)
    : keltoException(kelto_exception::kNullType, function, module), param_(text(param)) {}

void keltoNullException::fields(FieldVisitor& visit) {
    place(visit);
    visit.text("param", param_);
}

keltoRangeException::keltoRangeException(const char* param, int32_t range, const char* function, const char* module)
    : keltoException(kelto_exception::kRangeType, function, module), param_(text(param)), range_(range) {}

void keltoRangeException::fields(FieldVisitor& visit) {
    place(visit);
    visit.text("param", param_);
    visit.integer("range", range_);
}

keltoServerException::keltoServerException(const char* stage, int32_t reason)
    : keltoException(kelto_exception::kServerType), stage_(text(stage)), reason_(reason) {}

// Without place(), a "module" or "function" in a caught text of this kind is ignored.
void keltoServerException::fields(FieldVisitor& visit) {
    visit.text("stage", stage_);
    visit.integer("reason", reason_);
}

keltoComponentException::keltoComponentException(const char* moduleName, int32_t code)
    : keltoException(kelto_exception::kComponentType), moduleName_(text(moduleName)), code_(code) {}

void keltoComponentException::fields(FieldVisitor& visit) {
    // This is the name place() uses as well; visiting both would make the later value overwrite
    // the earlier one in the JSON.
    visit.text("module", moduleName_);
    visit.integer("code", code_);
}

keltoInterfaceException::keltoInterfaceException(const char* param, int32_t code, const char* function,
                                                 const char* module)
    : keltoException(kelto_exception::kInterfaceType, function, module), param_(text(param)), code_(code) {}

void keltoInterfaceException::fields(FieldVisitor& visit) {
    place(visit);
    visit.text("param", param_);
    visit.integer("code", code_);
}

keltoReturnErr::keltoReturnErr(int32_t code, const char* function, const char* module)
    : keltoException(kelto_exception::kReturnType, function, module), code_(code) {}

void keltoReturnErr::fields(FieldVisitor& visit) {
    place(visit);
    visit.integer("code", code_);
}

namespace kelto_exception {

// Takes a plain integer because the code may come from a caught text; 6 or -1 reaches the default,
// and the caller must test for null.
std::unique_ptr<keltoException> makeRecord(int32_t type) {
    switch (type) {
        case kNullType: return std::make_unique<keltoNullException>();
        case kRangeType: return std::make_unique<keltoRangeException>();
        case kServerType: return std::make_unique<keltoServerException>();
        case kComponentType: return std::make_unique<keltoComponentException>();
        case kInterfaceType: return std::make_unique<keltoInterfaceException>();
        case kReturnType: return std::make_unique<keltoReturnErr>();
        default: return nullptr;
    }
}

}  // namespace kelto_exception
