/*
 * Keeps the name given at construction and returns it by value; the plug-in service files a loaded
 * model under it.
 */
#include "framework/BusinessModel.h"

namespace davo::framework {

BusinessModel::BusinessModel(const std::string& name) : name_(name) {}
BusinessModel::BusinessModel(const BusinessModel&) = default;
BusinessModel& BusinessModel::operator=(const BusinessModel&) = default;
BusinessModel::~BusinessModel() = default;

std::string BusinessModel::name() const { return name_; }

}  // namespace davo::framework
