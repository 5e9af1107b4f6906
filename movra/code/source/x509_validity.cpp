// Certificate times: UTCTime up to 2049 and GeneralizedTime from 2050 on, as certificates must carry them.
#include <cstddef>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "sec_validity.h"
#include "tamsec_osal.h"

namespace {

constexpr uint32_t kConvertFailed = 0x73010007U;
constexpr uint32_t kInvalidArgument = 0x73010021U;
constexpr uint16_t kFirstGeneralizedYear = 2050;
constexpr int kFirstLater = 3;

// Both alternatives use the same offset because a record holds one text at a time; choiceId tells
// which kind it is.
const ASN_TEMPL_S kTimeTempl[] = {
    {&stAsnItemUTCTime, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_TIME_S, value), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_TIME_S, value), 0, nullptr},
};
const ASN_TEMPL_S kValidityTempl[] = {
    {&SEC_TIME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_VALIDITY_S, notBefore), 0, nullptr},
    {&SEC_TIME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_VALIDITY_S, notAfter), 0, nullptr},
};

// The text conversions would carry month 13 or 31 April into the next unit: a certificate must not get a time
// its issuer never asked for.
bool fieldsInRange(const SEC_DATETIME_S& date) {
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes kDays. February is allowed 29 days here, and
    // the leap test below narrows that.
    if (date.ucMonth < 1 || date.ucMonth > 12 || date.ucDay < 1 || date.ucDay > kDays[date.ucMonth - 1]) {
        return false;
    }
    // Century years are leap only when divisible by 400: 29 February passes for 2000 and is
    // refused for 2100.
    bool leap = (date.uwYear % 4 == 0 && date.uwYear % 100 != 0) || date.uwYear % 400 == 0;
    if (date.ucMonth == 2 && date.ucDay == 29 && !leap) {
        return false;
    }
    // A leap second, written as second 60, is refused too.
    return date.ucHour <= 23 && date.ucMinute <= 59 && date.ucSecond <= 59;
}

}  // namespace

static_assert(offsetof(SEC_TIME_S, value) == 8, "a CHOICE's value follows its 32-bit position");

extern "C" {

const ASN_ITEM_S SEC_TIME_S_item = {kTimeTempl, &g_stAsnFuncChoice, 0, 0, 0, 2, sizeof(SEC_TIME_S)};
const ASN_ITEM_S SEC_VALIDITY_S_item = {kValidityTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_VALIDITY_S)};

// Returns a new record that the caller releases with X509_freeTime, or null on any failure.
SEC_TIME_S* X509_createTime(const SEC_DATETIME_S* date) {
    if (date == nullptr) {
        return nullptr;
    }
    if (!fieldsInRange(*date)) {
        SEC_reportError(__FILE__, __LINE__, kInvalidArgument, 0, 0);
        return nullptr;
    }
    SEC_DATETIME_S copy = *date;  // the UTCTime conversion clears a field of its argument
    // The year alone picks the form: 2049 still gives a UTCTime, 2050 the first GeneralizedTime.
    SEC_AsnOcts_S* text = date->uwYear < kFirstGeneralizedYear ? SEC_DateTimeToUTCTime(&copy)
                                                                : SEC_DateTimeToGenTime(&copy);
    if (text == nullptr) {
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_TIME_S)) != 0 || block == nullptr) {
        sec_pki_movra_error_push();
        // No record owns the text yet, so it has to be released here or it would leak.
        SEC_freeUTCTime(text);
        return nullptr;
    }
    auto* time = static_cast<SEC_TIME_S*>(block);
    // Repeats the test made for the conversion, on the caller's untouched date, so that choiceId
    // always matches the kind of text stored.
    time->choiceId = date->uwYear < kFirstGeneralizedYear ? SEC_TIME_UTC : SEC_TIME_GENERALIZED;
    time->value = text;
    return time;
}

SEC_VALIDITY_S* X509_createValidity(const SEC_DATETIME_S* notBefore, const SEC_DATETIME_S* notAfter) {
    if (notBefore == nullptr || notAfter == nullptr) {
        return nullptr;
    }
    int order = SEC_compareDates(notBefore, notAfter, nullptr);
    // Equal dates pass, giving a period that starts and ends at the same second; a failed
    // comparison is refused just like a reversed pair.
    if (order == 0 || order == kFirstLater) {
        SEC_reportError(__FILE__, __LINE__, kConvertFailed, 0, 0);
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_VALIDITY_S)) != 0 || block == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    auto* validity = static_cast<SEC_VALIDITY_S*>(block);
    // Both times are made before either is checked, so neither field is left unset when
    // X509_freeValidity has to undo a half-built record. A date with fields out of range is caught
    // here, by X509_createTime.
    validity->notBefore = X509_createTime(notBefore);
    validity->notAfter = X509_createTime(notAfter);
    if (validity->notBefore == nullptr || validity->notAfter == nullptr) {
        X509_freeValidity(validity);
        return nullptr;
    }
    return validity;
}

SEC_TIME_S* SEC_dupTime(SEC_TIME_S* time) {
    return time == nullptr ? nullptr : static_cast<SEC_TIME_S*>(AllDup(time, &SEC_TIME_S_item, 0));
}

SEC_VALIDITY_S* SEC_dupValidity(SEC_VALIDITY_S* validity) {
    return validity == nullptr ? nullptr : static_cast<SEC_VALIDITY_S*>(AllDup(validity, &SEC_VALIDITY_S_item, 0));
}

void X509_freeTime(SEC_TIME_S* time) {
    if (time != nullptr) {
        // The contents go first, since they are reached through pointers inside the block that the
        // next line frees.
        AllFree(time, &SEC_TIME_S_item, 0);
        tamsec_free(time);
    }
}

void X509_freeValidity(SEC_VALIDITY_S* validity) {
    if (validity != nullptr) {
        // The item's template leads to both SEC_TIME_S records, so callers must not also pass
        // notBefore or notAfter to X509_freeTime.
        AllFree(validity, &SEC_VALIDITY_S_item, 0);
        tamsec_free(validity);
    }
}

}  // extern "C"
