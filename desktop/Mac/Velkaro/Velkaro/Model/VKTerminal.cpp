/*
 * Copies and destroys terminals so that no password outlives its use in a replaced or freed
 * buffer.
 */
#include "Model/VKTerminal.h"

#include "Model/SecureText.h"

VKTerminal::VKTerminal(const VKTerminal& other)
    : terminalName_(other.terminalName_),
      ipAddress_(other.ipAddress_),
      password_(other.password_),
      ipType_(other.ipType_),
      status_(0),
      version_(other.version_) {}

VKTerminal& VKTerminal::operator=(const VKTerminal& other) {
    if (this == &other) return *this;
    terminalName_ = other.terminalName_;
    ipAddress_ = other.ipAddress_;
    // Goes through setPassword so that the target's old password is overwritten before the new one
    // lands.
    setPassword(other.password_);
    ipType_ = other.ipType_;
    status_ = 0;
    version_ = other.version_;
    return *this;
}

VKTerminal::~VKTerminal() { VKWipeText(password_); }

void VKTerminal::setPassword(const std::string& v) {
    // Wiping first would also erase v when it refers to this same member.
    if (&v == &password_) return;
    VKWipeText(password_);
    password_ = v;
}

bool VKTerminal::isUnknownName(const std::string& name) {
    return name.empty() || name.find("未知设备") != std::string::npos || name.find("Unknown device") != std::string::npos;
}
