/*
 * Looks a refusal code up in the shared table and localizes its key; a missing row and a row
 * without macKey take the same fallback.
 */
#include "Model/ErrorcodeTransform.h"

#include "plumet/ErrorTexts.h"
#include "velkaro_ui/appkit/strings.h"

const char* ErrorcodeTransform::keyFromErrorcode(int32_t code) {
    const plumet::ErrorText* row = plumet::FindErrorText(code);
    return row != nullptr && row->macKey != nullptr ? row->macKey : "VELKARO_CODESTR_VK_E_ERROR_UNKNOW";
}

std::string ErrorcodeTransform::stringFromErrorcode(int32_t code) { return appkit::LocalizedString(keyFromErrorcode(code)); }
