// Extensions of a certificate: look-up by kind and by criticality, the count and the CA test.
#include "sec_extn.h"
#include "sec_x509.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Answers questions about a certificate's extensions by passing its list, found through one
// null-tolerant helper, to the shared extension code. A look-up by kind returns a pointer into the
// certificate, while a look-up by criticality builds a list of copies that the caller releases.
// The count and the CA test both use -1 for a certificate that cannot answer.
SEC_List_S* extensionsOf(const X509_CERT_S* cert) {
    return cert != nullptr && cert->tbsCertificate != nullptr ? cert->tbsCertificate->extensions : nullptr;
}

}  // namespace

extern "C" {

SEC_EXTN_S* X509_getExtnByCID(X509_CERT_S* cert, uint32_t cid) { return X509_getExtnFromList(extensionsOf(cert), cid); }

SEC_List_S* X509_getExtnByCriticalFlag(X509_CERT_S* cert, uint32_t flag) {
    SEC_List_S* extensions = extensionsOf(cert);
    if (extensions == nullptr) {
        return nullptr;
    }
    SEC_List_S* matching = nullptr;
    for (SEC_ListNode_S* node = extensions->first; node != nullptr; node = node->next) {
        auto* extn = static_cast<SEC_EXTN_S*>(node->data);
        if (extn == nullptr || static_cast<uint32_t>(X509Extn_getCritical(extn)) != (flag != 0 ? 1U : 0U)) {
            continue;
        }
        // The list is made at the first match, so no match returns null, not an empty list.
        if (matching == nullptr) {
            matching = SEC_LIST_new(sizeof(void*));
        }
        SEC_EXTN_S* copy = SEC_dupExtension(extn);
        if (matching == nullptr || copy == nullptr || SEC_LIST_addElement(matching, copy, SEC_LIST_POS_END) != 0) {
            X509_freeExtension(copy);
            X509_freeExtensionList(matching);
            return nullptr;
        }
    }
    return matching;
}

int32_t X509_getExtnCount(const X509_CERT_S* cert) {
    SEC_List_S* extensions = extensionsOf(cert);
    // An empty list gives 0; -1 means there is none.
    return extensions != nullptr ? extensions->count : -1;
}

int32_t X509_isCACert(const X509_CERT_S* cert) {
    if (cert == nullptr || cert->tbsCertificate == nullptr) {
        return -1;
    }
    return X509_isCAByExtnList(cert->tbsCertificate->extensions);
}

}  // extern "C"
