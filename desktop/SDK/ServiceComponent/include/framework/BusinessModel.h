#pragma once
// The base of every plug-in model. A plug-in library exports, with C linkage,
//   davo::framework::BusinessModel* createModel();   // a new model, or null on failure
//   void destroyModel();                             // optional: called before the library is unloaded
// The framework holds models without ownership; a model belongs to its library.
#include <string>

#include "framework/MsgItem.h"
#include "framework/framework_export.h"

namespace davo::framework {

// Derived by each plug-in. DispatcherService calls start and close from its own start and close, and handle
// on its service thread, one call at a time.
class DAVOFRAMEWORK_API BusinessModel {
public:
    explicit BusinessModel(const std::string& name);
    BusinessModel(const BusinessModel&);
    BusinessModel& operator=(const BusinessModel&);
    virtual ~BusinessModel();

    virtual bool start() = 0;
    virtual bool close() = 0;
    // Called on the plug-in service's thread for each item of a type routed to this model.
    virtual bool handle(MsgItem& item) = 0;

    std::string name() const;

private:
    std::string name_;
};

// The entry points a plug-in library exports.
using CreateModelFn = BusinessModel* (*)();
using DestroyModelFn = void (*)();

}  // namespace davo::framework
