#pragma once
// Internals shared by the exception library's files: the record kinds, the manager and the sender.
#include <json/value.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace kelto_exception {

// The type codes of the record kinds, as they appear in the "type" member.
enum RecordType : int32_t {
    kNullType = 0,
    kRangeType = 1,
    kServerType = 2,
    kComponentType = 3,
    kInterfaceType = 4,
    kReturnType = 5,
};

// A caught text whose member has the wrong JSON kind; the catch call drops the text.
struct BadMember {
    const char* name;
};

// The local time now as "%c" text.
std::string timeNow();

}  // namespace kelto_exception

// Visits a record's members by name: the writer puts them into a JSON object, the reader takes them from one.
class FieldVisitor {
public:
    virtual void text(const char* name, std::string& value) = 0;
    virtual void integer(const char* name, int32_t& value) = 0;

protected:
    ~FieldVisitor() = default;
};

// One record: the time it was made (or the caught time), the module and function it names and its type code.
class keltoException {
public:
    virtual ~keltoException() = default;
    // The compact JSON object of the record followed by a line feed.
    virtual std::string toJson() const;
    // Overwrites the fields from the members of a parsed object; throws BadMember (or a Json::Exception) when a
    // member has the wrong kind, leaving the record part-filled.
    virtual void fromJson(const Json::Value& object);

    int32_t type() const { return type_; }

protected:
    explicit keltoException(int32_t type, const char* function = nullptr, const char* module = nullptr);
    // The members of the kind besides "type" and "time".
    virtual void fields(FieldVisitor& visit) = 0;
    // The base module and function, for the kinds that write them.
    void place(FieldVisitor& visit);

    std::string time_;
    std::string module_;
    std::string function_;
    int32_t type_;
};

class keltoNullException : public keltoException {
public:
    keltoNullException(const char* param = nullptr, const char* function = nullptr, const char* module = nullptr);

private:
    void fields(FieldVisitor& visit) override;
    std::string param_;
};

class keltoRangeException : public keltoException {
public:
    keltoRangeException(const char* param = nullptr, int32_t range = 0, const char* function = nullptr,
                        const char* module = nullptr);

private:
    void fields(FieldVisitor& visit) override;
    std::string param_;
    int32_t range_;
};

// The base module and function stay empty and are not written.
class keltoServerException : public keltoException {
public:
    keltoServerException(const char* stage = nullptr, int32_t reason = 0);

private:
    void fields(FieldVisitor& visit) override;
    std::string stage_;
    int32_t reason_;
};

// The component's module name is a field of its own, written as "module"; the base module and function stay empty.
class keltoComponentException : public keltoException {
public:
    keltoComponentException(const char* moduleName = nullptr, int32_t code = 0);

private:
    void fields(FieldVisitor& visit) override;
    std::string moduleName_;
    int32_t code_;
};

class keltoInterfaceException : public keltoException {
public:
    keltoInterfaceException(const char* param = nullptr, int32_t code = 0, const char* function = nullptr,
                            const char* module = nullptr);

private:
    void fields(FieldVisitor& visit) override;
    std::string param_;
    int32_t code_;
};

class keltoReturnErr : public keltoException {
public:
    keltoReturnErr(int32_t code = 0, const char* function = nullptr, const char* module = nullptr);

private:
    void fields(FieldVisitor& visit) override;
    int32_t code_;
};

namespace kelto_exception {

// A record of the kind with that type code, default-made; null for a code outside 0 to 5.
std::unique_ptr<keltoException> makeRecord(int32_t type);

// ---- The sender ----

// Appends a copy of text to the send queue, dropping the oldest text while the queue holds 500 or more.
void enqueue(const std::string& text);
// Starts the sender thread unless it was started before in this process.
void startSender();
// Sets the stop flag, wakes the sender thread and waits for it to end. Does nothing when no thread runs.
void stopSender();

}  // namespace kelto_exception
