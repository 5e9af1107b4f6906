/*
 * Ties class names to C++ types so that interface files can create them, and passes on to the
 * formatters' own registration. A class renamed here must be renamed in the interface files too.
 */
#include "Common/CommonUIKIT/CommonUIKIT.h"

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/Util/InputFormatters.h"
#include "View/ASecureTextFieldView.h"
#include "View/Cell/QXMVerticallyCenteredSecureTextFieldCell.h"
#include "View/ComView.h"
#include "View/MouseView.h"

void RegisterCommonUIKIT() {
    appkit::RegisterClass<CKHoverButton>("CKHoverButton");
    appkit::RegisterClass<ASecureTextFieldView>("ASecureTextFieldView");
    appkit::RegisterClass<QXMVerticallyCenteredSecureTextFieldCell>("QXMVerticallyCenteredSecureTextFieldCell");
    appkit::RegisterClass<ComView>("ComView");
    appkit::RegisterClass<MouseView>("MouseView");
    RegisterInputFormatters();
}
