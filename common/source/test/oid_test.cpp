// The object identifier table checked both ways, and against OpenSSL's own object table.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <cstring>
#include <string>
#include <vector>

#include "sec_cid.h"
#include "sec_log.h"

namespace {

// Checks the identifier table behind SEC_getOID against two independent sources: dotted strings
// that OpenSSL encodes, and OpenSSL's own numbered objects. The tests reduce both sides to plain
// byte vectors through rowBytes and opensslBytes, so a comparison covers length and content
// together. The later tests turn the lookups round, from bytes or names back to a row number, and
// fix which row answers when several share an identifier or a name. The list of dotted forms is
// also the measure of completeness: a row absent from it must have no identifier, and the number
// of rows with one must equal the length of the list. Only the last test installs a log callback,
// and it removes it again before comparing what was logged.
struct Dotted {
    // Used directly as an index into a vector of CID_COUNT flags, so it has to stay below
    // CID_COUNT. A second entry with the same value would go unnoticed there, but would make the
    // row count in LookUpsGoBothWays come out too small.
    SEC_CID cid;
    // Has to be in the plain decimal form OpenSSL prints, without leading zeros or a symbolic
    // name, because the test compares it as text with OBJ_obj2txt's output as well as encoding it.
    const char* oid;
};

// Every row that carries an object identifier, in dotted form.
const Dotted kDotted[] = {
    {CID_RC4, "1.2.840.113549.3.4"},
    {CID_DES_ECB, "1.3.14.3.2.6"},
    {CID_DES_CBC, "1.3.14.3.2.7"},
    {CID_DES_OFB, "1.3.14.3.2.8"},
    {CID_DES_CFB, "1.3.14.3.2.9"},
    {CID_DES_EDE3_CBC, "1.2.840.113549.3.7"},
    {CID_AES128_ECB, "2.16.840.1.101.3.4.1.1"},
    {CID_AES128_CBC, "2.16.840.1.101.3.4.1.2"},
    {CID_AES128_OFB, "2.16.840.1.101.3.4.1.3"},
    {CID_AES128_CFB, "2.16.840.1.101.3.4.1.4"},
    {CID_AES192_ECB, "2.16.840.1.101.3.4.1.21"},
    {CID_AES192_CBC, "2.16.840.1.101.3.4.1.22"},
    {CID_AES192_OFB, "2.16.840.1.101.3.4.1.23"},
    {CID_AES192_CFB, "2.16.840.1.101.3.4.1.24"},
    {CID_AES256_ECB, "2.16.840.1.101.3.4.1.41"},
    {CID_AES256_CBC, "2.16.840.1.101.3.4.1.42"},
    {CID_AES256_OFB, "2.16.840.1.101.3.4.1.43"},
    {CID_AES256_CFB, "2.16.840.1.101.3.4.1.44"},
    {CID_RSA, "1.2.840.113549.1.1.1"},
    {CID_DSA, "1.2.840.10040.4.1"},
    {CID_ECKEY, "1.2.840.10045.2.1"},
    {CID_ECKEY_WAPI, "1.2.156.11235.1.1.2.1"},
    {CID_DH, "1.2.840.10046.2.1"},
    {CID_ECDH, "1.2.840.10045.2.1"},
    {CID_MD5, "1.2.840.113549.2.5"},
    {CID_SHA1, "1.3.14.3.2.26"},
    {CID_SHA224, "2.16.840.1.101.3.4.2.4"},
    {CID_SHA256, "2.16.840.1.101.3.4.2.1"},
    {CID_SHA384, "2.16.840.1.101.3.4.2.2"},
    {CID_SHA512, "2.16.840.1.101.3.4.2.3"},
    {CID_HMAC_MD5, "1.3.6.1.5.5.8.1.1"},
    {CID_HMAC_SHA1, "1.2.840.113549.2.7"},
    {CID_HMAC_SHA224, "1.2.840.113549.2.8"},
    {CID_HMAC_SHA256, "1.2.840.113549.2.9"},
    {CID_HMAC_SHA384, "1.2.840.113549.2.10"},
    {CID_HMAC_SHA512, "1.2.840.113549.2.11"},
    {CID_MD5WITHRSA, "1.2.840.113549.1.1.4"},
    {CID_SHA1WITHRSA, "1.2.840.113549.1.1.5"},
    {CID_SHA1WITHRSAOLD, "1.3.14.3.2.29"},
    {CID_DSAWITHSHA1, "1.2.840.10040.4.3"},
    {CID_DSAWITHSHA1_2, "1.3.14.3.2.27"},
    {CID_ECDSAWITHSHA1, "1.2.840.10045.4.1"},
    {CID_ECDSAWITHSHA224, "1.2.840.10045.4.3.1"},
    {CID_ECDSAWITHSHA256, "1.2.840.10045.4.3.2"},
    {CID_ECDSAWITHSHA384, "1.2.840.10045.4.3.3"},
    {CID_ECDSAWITHSHA512, "1.2.840.10045.4.3.4"},
    {CID_ECDSA192WITHSHA256, "1.2.156.11235.1.1.1"},
    {CID_SHA256WITHRSAENCRYPTION, "1.2.840.113549.1.1.11"},
    {CID_SHA384WITHRSAENCRYPTION, "1.2.840.113549.1.1.12"},
    {CID_SHA512WITHRSAENCRYPTION, "1.2.840.113549.1.1.13"},
    {CID_KEYEXCHANGEALGORITHM, "2.16.840.1.101.2.1.1.22"},
    {CID_PKCS1, "1.2.840.113549.1.1"},
    {CID_ANSI_X9_62, "1.2.840.10045"},
    {CID_ECSIGTYPE, "1.2.840.10045.4"},
    {CID_FIELDTYPE, "1.2.840.10045.1"},
    {CID_PRIME_FIELD, "1.2.840.10045.1.1"},
    {CID_CHARACTERISTIC_TWO_FIELD, "1.2.840.10045.1.2"},
    {CID_CHARACTERISTIC_TWO_BASIS, "1.2.840.10045.1.2.3"},
    {CID_GNBASIS, "1.2.840.10045.1.2.3.1"},
    {CID_TPBASIS, "1.2.840.10045.1.2.3.2"},
    {CID_PPBASIS, "1.2.840.10045.1.2.3.3"},
    {CID_PUBLICKEYTYPE, "1.2.840.10045.2"},
    {CID_ELLIPTICCURVE, "1.2.840.10045.3"},
    {CID_C_TWOCURVE, "1.2.840.10045.3.0"},
    {CID_C2PNB163V1, "1.2.840.10045.3.0.1"},
    {CID_C2PNB163V2, "1.2.840.10045.3.0.2"},
    {CID_C2PNB163V3, "1.2.840.10045.3.0.3"},
    {CID_C2PNB176W1, "1.2.840.10045.3.0.4"},
    {CID_C2TNB191V1, "1.2.840.10045.3.0.5"},
    {CID_C2TNB191V2, "1.2.840.10045.3.0.6"},
    {CID_C2TNB191V3, "1.2.840.10045.3.0.7"},
    {CID_C2ONB191V4, "1.2.840.10045.3.0.8"},
    {CID_C2ONB191V5, "1.2.840.10045.3.0.9"},
    {CID_C2PNB208W1, "1.2.840.10045.3.0.10"},
    {CID_C2TNB239V1, "1.2.840.10045.3.0.11"},
    {CID_C2TNB239V2, "1.2.840.10045.3.0.12"},
    {CID_C2TNB239V3, "1.2.840.10045.3.0.13"},
    {CID_C2ONB239V4, "1.2.840.10045.3.0.14"},
    {CID_C2ONB239V5, "1.2.840.10045.3.0.15"},
    {CID_C2PNB272W1, "1.2.840.10045.3.0.16"},
    {CID_C2PNB304W1, "1.2.840.10045.3.0.17"},
    {CID_C2TNB359V1, "1.2.840.10045.3.0.18"},
    {CID_C2PNB368W1, "1.2.840.10045.3.0.19"},
    {CID_C2TNB431R1, "1.2.840.10045.3.0.20"},
    {CID_PRIMECURVE, "1.2.840.10045.3.1"},
    {CID_PRIME192V1, "1.2.840.10045.3.1.1"},
    {CID_PRIME192V2, "1.2.840.10045.3.1.2"},
    {CID_PRIME192V3, "1.2.840.10045.3.1.3"},
    {CID_PRIME239V1, "1.2.840.10045.3.1.4"},
    {CID_PRIME239V2, "1.2.840.10045.3.1.5"},
    {CID_PRIME239V3, "1.2.840.10045.3.1.6"},
    {CID_PRIME256V1, "1.2.840.10045.3.1.7"},
    {CID_VERISIGN, "2.16.840.1.113733"},
    {CID_PKI, "2.16.840.1.113733.1"},
    {CID_ATTRIBUTES, "2.16.840.1.113733.1.9"},
    {CID_MESSAGETYPE, "2.16.840.1.113733.1.9.2"},
    {CID_PKISTATUS, "2.16.840.1.113733.1.9.3"},
    {CID_FAILINFO, "2.16.840.1.113733.1.9.4"},
    {CID_SENDERNONCE, "2.16.840.1.113733.1.9.5"},
    {CID_RECIPIENTNONCE, "2.16.840.1.113733.1.9.6"},
    {CID_TRANSID, "2.16.840.1.113733.1.9.7"},
    {CID_EXTENSIONREQ, "2.16.840.1.113733.1.9.8"},
    {CID_RSADSI, "1.2.840.113549"},
    {CID_PKCS, "1.2.840.113549.1"},
    {CID_PKCS5, "1.2.840.113549.1.5"},
    {CID_PBKDF2, "1.2.840.113549.1.5.12"},
    {CID_PBE_MD2WITHDESCBC, "1.2.840.113549.1.5.1"},
    {CID_PBE_MD2WITHRC2CBC, "1.2.840.113549.1.5.4"},
    {CID_PBE_MD5WITHDESCBC, "1.2.840.113549.1.5.3"},
    {CID_PBE_MD5WITHRC2CBC, "1.2.840.113549.1.5.6"},
    {CID_PBE_SHA1WITHDESCBC, "1.2.840.113549.1.5.10"},
    {CID_PBE_SHA1WITHRC2CBC, "1.2.840.113549.1.5.11"},
    {CID_PBES2, "1.2.840.113549.1.5.13"},
    {CID_PBMAC1, "1.2.840.113549.1.5.14"},
    {CID_DIGESTALGORITHM, "1.2.840.113549.2"},
    {CID_ENCRYPTIONALGORITHM, "1.2.840.113549.3"},
    {CID_RC2CBC, "1.2.840.113549.3.2"},
    {CID_RC5_CBC_PAD, "1.2.840.113549.3.9"},
    {CID_RSAES_OAEP, "1.2.840.113549.1.1.7"},
    {CID_PKIX_OCSP_BASIC, "1.3.6.1.5.5.7.48.1.1"},
    {CID_PKIX_OCSP_NONCE, "1.3.6.1.5.5.7.48.1.2"},
    {CID_PKIX_OCSP_CRL, "1.3.6.1.5.5.7.48.1.3"},
    {CID_PKIX_OCSP_RESPONSE, "1.3.6.1.5.5.7.48.1.4"},
    {CID_PKIX_OCSP_NOCHECK, "1.3.6.1.5.5.7.48.1.5"},
    {CID_PKIX_OCSP_ARCHIVE_CUTOFF, "1.3.6.1.5.5.7.48.1.6"},
    {CID_PKIX_OCSP_SERVICE_LOCATOR, "1.3.6.1.5.5.7.48.1.7"},
    {CID_CHALLENGE_PWD_ATTR, "1.2.840.113549.1.9.7"},
    {CID_EXTENSIONREQUEST, "1.2.840.113549.1.9.14"},
    {CID_PKIX, "1.3.6.1.5.5.7"},
    {CID_PE, "1.3.6.1.5.5.7.1"},
    {CID_QT, "1.3.6.1.5.5.7.2"},
    {CID_KP, "1.3.6.1.5.5.7.3"},
    {CID_AD, "1.3.6.1.5.5.7.48"},
    {CID_QT_CPS, "1.3.6.1.5.5.7.2.1"},
    {CID_QT_UNOTICE, "1.3.6.1.5.5.7.2.2"},
    {CID_AD_OCSP, "1.3.6.1.5.5.7.48.1"},
    {CID_AD_CAISSUERS, "1.3.6.1.5.5.7.48.2"},
    {CID_AD_TIMESTAMPING, "1.3.6.1.5.5.7.48.3"},
    {CID_AD_CAREPOSITORY, "1.3.6.1.5.5.7.48.5"},
    {CID_AT, "2.5.4"},
    {CID_AT_NAME, "2.5.4.41"},
    {CID_AT_SURNAME, "2.5.4.4"},
    {CID_AT_GIVENNAME, "2.5.4.42"},
    {CID_AT_INITIALS, "2.5.4.43"},
    {CID_AT_GENERATIONQUALIFIER, "2.5.4.44"},
    {CID_AT_COMMONNAME, "2.5.4.3"},
    {CID_AT_LOCALITYNAME, "2.5.4.7"},
    {CID_AT_STATEORPROVINCENAME, "2.5.4.8"},
    {CID_AT_ORGANIZATIONNAME, "2.5.4.10"},
    {CID_AT_ORGANIZATIONALUNITNAME, "2.5.4.11"},
    {CID_AT_TITLE, "2.5.4.12"},
    {CID_AT_DNQUALIFIER, "2.5.4.46"},
    {CID_AT_COUNTRYNAME, "2.5.4.6"},
    {CID_AT_SERIALNUMBER, "2.5.4.5"},
    {CID_AT_PSEUDONYM, "2.5.4.65"},
    {CID_DOMAINCOMPONENT, "0.9.2342.19200300.100.1.25"},
    {CID_EMAILADDRESS, "1.2.840.113549.1.9.1"},
    {CID_CE, "2.5.29"},
    {CID_CE_AUTHORITYKEYIDENTIFIER, "2.5.29.35"},
    {CID_CE_SUBJECTKEYIDENTIFIER, "2.5.29.14"},
    {CID_CE_KEYUSAGE, "2.5.29.15"},
    {CID_CE_PRIVATEKEYUSAGEPERIOD, "2.5.29.16"},
    {CID_CE_CERTIFICATEPOLICIES, "2.5.29.32"},
    {CID_ANYPOLICY, "2.5.29.32.0"},
    {CID_CE_POLICYMAPPINGS, "2.5.29.33"},
    {CID_CE_SUBJECTALTNAME, "2.5.29.17"},
    {CID_CE_ISSUERALTNAME, "2.5.29.18"},
    {CID_CE_SUBJECTDIRECTORYATTRIBUTES, "2.5.29.9"},
    {CID_CE_BASICCONSTRAINTS, "2.5.29.19"},
    {CID_CE_NAMECONSTRAINTS, "2.5.29.30"},
    {CID_CE_POLICYCONSTRAINTS, "2.5.29.36"},
    {CID_CE_CRLDISTRIBUTIONPOINTS, "2.5.29.31"},
    {CID_CE_EXTKEYUSAGE, "2.5.29.37"},
    {CID_ANYEXTENDEDKEYUSAGE, "2.5.29.37.0"},
    {CID_KP_SERVERAUTH, "1.3.6.1.5.5.7.3.1"},
    {CID_KP_CLIENTAUTH, "1.3.6.1.5.5.7.3.2"},
    {CID_KP_CODESIGNING, "1.3.6.1.5.5.7.3.3"},
    {CID_KP_EMAILPROTECTION, "1.3.6.1.5.5.7.3.4"},
    {CID_KP_TIMESTAMPING, "1.3.6.1.5.5.7.3.8"},
    {CID_KP_OCSPSIGNING, "1.3.6.1.5.5.7.3.9"},
    {CID_KP_IPSECIKE, "1.3.6.1.5.5.7.3.17"},
    {CID_CE_INHIBITANYPOLICY, "2.5.29.54"},
    {CID_CE_FRESHESTCRL, "2.5.29.46"},
    {CID_PE_AUTHORITYINFOACCESS, "1.3.6.1.5.5.7.1.1"},
    {CID_PE_SUBJECTINFOACCESS, "1.3.6.1.5.5.7.1.11"},
    {CID_CE_CRLNUMBER, "2.5.29.20"},
    {CID_CE_ISSUINGDISTRIBUTIONPOINT, "2.5.29.28"},
    {CID_CE_DELTACRLINDICATOR, "2.5.29.27"},
    {CID_CE_CRLREASONS, "2.5.29.21"},
    {CID_CE_CERTIFICATEISSUER, "2.5.29.29"},
    {CID_CE_HOLDINSTRUCTIONCODE, "2.5.29.23"},
    {CID_HOLDINSTRUCTION, "1.2.840.10040.2"},
    {CID_HOLDINSTRUCTION_NONE, "1.2.840.10040.2.1"},
    {CID_HOLDINSTRUCTION_CALLISSUER, "1.2.840.10040.2.2"},
    {CID_HOLDINSTRUCTION_REJECT, "1.2.840.10040.2.3"},
    {CID_CE_INVALIDITYDATE, "2.5.29.24"},
    {CID_PDA_DATEOFBIRTH, "1.3.6.1.5.5.7.9.1"},
    {CID_PDA_PLACEOFBIRTH, "1.3.6.1.5.5.7.9.2"},
    {CID_PDA_GENDER, "1.3.6.1.5.5.7.9.3"},
    {CID_PDA_COUNTRYOFCITIZENSHIP, "1.3.6.1.5.5.7.9.4"},
    {CID_PDA_COUNTRYOFRESIDENCE, "1.3.6.1.5.5.7.9.5"},
    {CID_PDA, "1.3.6.1.5.5.7.9"},
    {CID_ON_PERMANENTIDENTIFIER, "1.3.6.1.5.5.7.8.3"},
    {CID_ON, "1.3.6.1.5.5.7.8"},
    {CID_CE_DOMAININFO, "2.23.43.3.1"},
    {CID_PASSWORDBASEDMAC, "1.2.840.113533.7.66.13"},
    {CID_DHBASEDMAC, "1.2.840.113533.7.66.30"},
    {CID_IT, "1.3.6.1.5.5.7.4"},
    {CID_CAPROTENCCERT, "1.3.6.1.5.5.7.4.1"},
    {CID_SIGNKEYPAIRTYPES, "1.3.6.1.5.5.7.4.2"},
    {CID_ENCKEYPAIRTYPES, "1.3.6.1.5.5.7.4.3"},
    {CID_PREFERREDSYMMALG, "1.3.6.1.5.5.7.4.4"},
    {CID_CAKEYUPDATEINFO, "1.3.6.1.5.5.7.4.5"},
    {CID_CURRENTCRL, "1.3.6.1.5.5.7.4.6"},
    {CID_CONFIRMWAITTIME, "1.3.6.1.5.5.7.4.14"},
    {CID_PKIP, "1.3.6.1.5.5.7.5"},
    {CID_REGCTRL, "1.3.6.1.5.5.7.5.1"},
    {CID_REGCTRL_REGTOKEN, "1.3.6.1.5.5.7.5.1.1"},
    {CID_REGCTRL_AUTHENTICATOR, "1.3.6.1.5.5.7.5.1.2"},
    {CID_REGCTRL_PKIPUBLICATIONINFO, "1.3.6.1.5.5.7.5.1.3"},
    {CID_REGCTRL_PKIARCHIVEOPTIONS, "1.3.6.1.5.5.7.5.1.4"},
    {CID_REGCTRL_OLDCERTID, "1.3.6.1.5.5.7.5.1.5"},
    {CID_REGCTRL_PROTOCOLENCRKEY, "1.3.6.1.5.5.7.5.1.6"},
    {CID_REGINFO, "1.3.6.1.5.5.7.5.2"},
    {CID_REGINFO_UTF8PAIRS, "1.3.6.1.5.5.7.5.2.1"},
    {CID_REGINFO_CERTREQ, "1.3.6.1.5.5.7.5.2.2"},
    {CID_PKCS12, "1.2.840.113549.1.12"},
    {CID_PKCS12PBEIDS, "1.2.840.113549.1.12.1"},
    {CID_PBE_SHAWITH128BITRC4, "1.2.840.113549.1.12.1.1"},
    {CID_PBE_SHAWITH40BITRC4, "1.2.840.113549.1.12.1.2"},
    {CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, "1.2.840.113549.1.12.1.3"},
    {CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC, "1.2.840.113549.1.12.1.4"},
    {CID_PBE_SHAWITH128BIT_RC2CBC, "1.2.840.113549.1.12.1.5"},
    {CID_PBE_SHAWITH40BIT_RC2CBC, "1.2.840.113549.1.12.1.6"},
    {CID_BAGTYPES, "1.2.840.113549.1.12.10.1"},
    {CID_KEYBAG, "1.2.840.113549.1.12.10.1.1"},
    {CID_PKCS8SHROUDEDKEYBAG, "1.2.840.113549.1.12.10.1.2"},
    {CID_CERTBAG, "1.2.840.113549.1.12.10.1.3"},
    {CID_CRLBAG, "1.2.840.113549.1.12.10.1.4"},
    {CID_SECRETBAG, "1.2.840.113549.1.12.10.1.5"},
    {CID_SAFECONTENTSBAG, "1.2.840.113549.1.12.10.1.6"},
    {CID_X509CERTIFICATE, "1.2.840.113549.1.9.22.1"},
    {CID_SDSICERTIFICATE, "1.2.840.113549.1.9.22.2"},
    {CID_FRIENDLYNAME, "1.2.840.113549.1.9.20"},
    {CID_LOCALKEYID, "1.2.840.113549.1.9.21"},
    {CID_CERTIFICATEREVOCATIONLIST, "2.5.4.39"},
    {CID_PKCS7, "1.2.840.113549.1.7"},
    {CID_PKCS7_SIMPLEDATA, "1.2.840.113549.1.7.1"},
    {CID_PKCS7_SIGNEDDATA, "1.2.840.113549.1.7.2"},
    {CID_PKCS7_ENVELOPEDDATA, "1.2.840.113549.1.7.3"},
    {CID_PKCS7_SIGNED_ENVELOPEDDATA, "1.2.840.113549.1.7.4"},
    {CID_PKCS7_DIGESTEDDATA, "1.2.840.113549.1.7.5"},
    {CID_PKCS7_ENCRYPTEDDATA, "1.2.840.113549.1.7.6"},
    {CID_PKCS9, "1.2.840.113549.1.9"},
    {CID_PKCS9_AT_CONTENTTYPE, "1.2.840.113549.1.9.3"},
    {CID_PKCS9_AT_MESSAGEDIGEST, "1.2.840.113549.1.9.4"},
    {CID_PKCS9_AT_SIGNINGTIME, "1.2.840.113549.1.9.5"},
    {CID_PKCS9_AT_COUNTERSIGNATURE, "1.2.840.113549.1.9.6"},
    {CID_PKCS9_AT_RANDOMNONCE, "1.2.840.113549.1.9.25.3"},
    {CID_PKCS9_AT_SEQUENCENUMBER, "1.2.840.113549.1.9.25.4"},
    {CID_SECP384R1, "1.3.132.0.34"},
    {CID_SECP521R1, "1.3.132.0.35"},
    {CID_SM3, "1.2.156.10197.1.401"},
    {CID_SM2DSAWITHSM3, "1.2.156.10197.1.501"},
    {CID_SM2DSAWITHSHA1, "1.2.156.10197.1.502"},
    {CID_SM2DSAWITHSHA256, "1.2.156.10197.1.503"},
    {CID_SM2PRIME256, "1.2.156.10197.1.301"},
    {CID_SM2DSA, "1.2.156.10197.1.301.1"},
    {CID_SM2KEP, "1.2.156.10197.1.301.2"},
    {CID_SM2PKEA, "1.2.156.10197.1.301.3"},
    {CID_UNSTRUCTURED_NAME, "1.2.840.113549.1.9.2"},
    {CID_UNSTRUCTURED_ADDRESS, "1.2.840.113549.1.9.8"},
    {CID_AT_STREETADDRESS, "2.5.4.9"},
    {CID_AT_BUSINESSCATEGORY, "2.5.4.15"},
    {CID_AT_POSTALCODE, "2.5.4.17"},
    {CID_JD_LOCALITYNAME, "1.3.6.1.4.1.311.60.2.1.1"},
    {CID_JD_STATEORPROVINCENAME, "1.3.6.1.4.1.311.60.2.1.2"},
    {CID_JD_COUNTRYNAME, "1.3.6.1.4.1.311.60.2.1.3"},
    {CID_HMAC_SHA1_DIGEST, "1.3.6.1.5.5.8.1.2"},
    {CID_DSAWITHSHA224, "2.16.840.1.101.3.4.3.1"},
    {CID_DSAWITHSHA256, "2.16.840.1.101.3.4.3.2"},
};

// Copies a row's identifier into a vector so that it can be compared by value. A row without an
// identifier gives an empty vector, so a missing row shows up as a failed comparison with
// OpenSSL's bytes and not as a null dereference in the test.
std::vector<unsigned char> rowBytes(SEC_CID cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(cid);
    // A null here is an ordinary answer, not only an error: some valid rows have no identifier, as
    // the second loop of the encoding test expects.
    if (oid == nullptr) {
        return {};
    }
    // The length comes from the row itself, since encoded identifiers may contain zero bytes and
    // carry no terminator. CID_C2PNB163V1, for example, ends in the bytes 03 00 01, which a string
    // copy would cut short.
    return std::vector<unsigned char>(oid->pucData, oid->pucData + oid->uiLength);
}

// Gives the content bytes of an OpenSSL object, without the DER tag and length in front. That is
// the form the table rows hold too, so the two vectors can be compared directly. The object is
// only read; freeing it, where needed, stays with the caller.
std::vector<unsigned char> opensslBytes(const ASN1_OBJECT* object) {
    const unsigned char* data = OBJ_get0_data(object);
    return std::vector<unsigned char>(data, data + OBJ_length(object));
}

// Goes through the dotted list and lets OpenSSL do the encoding, then goes through the whole table
// to find rows with an identifier that the list does not mention. A new row with an identifier
// therefore needs an entry in kDotted, or this test fails.
TEST(OidTable, EveryDottedIdentifierEncodesAsOpenSslEncodesIt) {
    // One flag per row, set while the list is walked. The second loop reads the flags that are
    // still false.
    std::vector<bool> hasOid(CID_COUNT, false);
    for (const Dotted& d : kDotted) {
        // The failing row's number and dotted form are added to each message from this pass, which
        // matters because the comparisons below print only byte vectors.
        SCOPED_TRACE(std::to_string(d.cid) + " " + d.oid);
        hasOid[d.cid] = true;
        // The second argument 1 accepts only the numeric form, so a string cannot be resolved as a
        // name by accident. The call allocates an object that this loop has to free.
        ASN1_OBJECT* object = OBJ_txt2obj(d.oid, 1);
        // Stops the test when the string cannot be parsed, since the calls below need an object.
        // Nothing leaks on this exit, because the pointer is null.
        ASSERT_NE(object, nullptr);
        // Worked example: 1.2.840.10045.2.1 starts with 1 * 40 + 2 = 42, or 2A. 840 is 6 * 128 +
        // 72, which gives 86 48, and 10045 is 78 * 128 + 61, which gives CE 3D. With 02 and 01 the
        // row must hold 2A 86 48 CE 3D 02 01.
        EXPECT_EQ(rowBytes(d.cid), opensslBytes(object));
        // Where OpenSSL knows the identifier, its own table gives back the same one.
        int nid = OBJ_obj2nid(object);
        // OpenSSL does not know every identifier in the list, and an unknown one is no failure:
        // the encoding has already been compared above. The guard keeps the empty undefined object
        // out of the next comparisons.
        if (nid != NID_undef) {
            // This object comes from OpenSSL's built-in table and not from the string, so the row
            // is compared with bytes that did not pass through the text parser.
            EXPECT_EQ(rowBytes(d.cid), opensslBytes(OBJ_nid2obj(nid)));
            char text[128];
            // The last argument 1 asks for digits even where OpenSSL has a name. Without it a
            // known identifier would print as its name and never match the dotted string.
            OBJ_obj2txt(text, sizeof(text), OBJ_nid2obj(nid), 1);
            EXPECT_STREQ(text, d.oid);
        }
        // Only the object made by OBJ_txt2obj is owned here. Those returned by OBJ_nid2obj belong
        // to OpenSSL's table and must not be freed by the test.
        ASN1_OBJECT_free(object);
    }
    // The opposite direction: a row the list does not mention must answer null. This catches a row
    // that gained an identifier by mistake, which the first loop would never visit.
    for (SEC_CID cid = 0; cid < CID_COUNT; ++cid) {
        if (!hasOid[cid]) {
            EXPECT_EQ(SEC_getOID(cid), nullptr) << cid;
        }
    }
}

// Ties selected rows to OpenSSL's named constants. The dotted test cannot notice two rows
// exchanged both in the table and in kDotted, as the bytes would still agree; here CID_SHA256 must
// carry the identifier of NID_sha256, whatever the dotted list says.
TEST(OidTable, WellKnownRowsAreTheAlgorithmsTheyName) {
    struct Known {
        SEC_CID cid;
        // OpenSSL's number for the same algorithm or attribute. It is a compile-time constant, so
        // a misspelt name stops the build instead of silently dropping a check.
        int nid;
    } known[] = {
        {CID_RC4, NID_rc4},
        {CID_DES_CBC, NID_des_cbc},
        {CID_DES_EDE3_CBC, NID_des_ede3_cbc},
        {CID_AES128_ECB, NID_aes_128_ecb},
        {CID_AES128_CBC, NID_aes_128_cbc},
        {CID_AES192_CBC, NID_aes_192_cbc},
        {CID_AES256_CBC, NID_aes_256_cbc},
        {CID_AES256_CFB, NID_aes_256_cfb128},
        {CID_RSA, NID_rsaEncryption},
        {CID_DSA, NID_dsa},
        {CID_ECKEY, NID_X9_62_id_ecPublicKey},
        {CID_DH, NID_dhpublicnumber},
        {CID_MD5, NID_md5},
        {CID_SHA1, NID_sha1},
        {CID_SHA224, NID_sha224},
        {CID_SHA256, NID_sha256},
        {CID_SHA384, NID_sha384},
        {CID_SHA512, NID_sha512},
        {CID_HMAC_MD5, NID_hmac_md5},
        {CID_HMAC_SHA1, NID_hmacWithSHA1},
        {CID_HMAC_SHA256, NID_hmacWithSHA256},
        {CID_HMAC_SHA512, NID_hmacWithSHA512},
        {CID_MD5WITHRSA, NID_md5WithRSAEncryption},
        {CID_SHA1WITHRSA, NID_sha1WithRSAEncryption},
        {CID_SHA256WITHRSAENCRYPTION, NID_sha256WithRSAEncryption},
        {CID_SHA512WITHRSAENCRYPTION, NID_sha512WithRSAEncryption},
        {CID_DSAWITHSHA1, NID_dsaWithSHA1},
        {CID_ECDSAWITHSHA1, NID_ecdsa_with_SHA1},
        {CID_ECDSAWITHSHA256, NID_ecdsa_with_SHA256},
        {CID_ECDSAWITHSHA512, NID_ecdsa_with_SHA512},
        {CID_PRIME_FIELD, NID_X9_62_prime_field},
        {CID_C2PNB163V1, NID_X9_62_c2pnb163v1},
        {CID_C2TNB431R1, NID_X9_62_c2tnb431r1},
        {CID_PRIME192V1, NID_X9_62_prime192v1},
        {CID_PRIME256V1, NID_X9_62_prime256v1},
        {CID_SECP384R1, NID_secp384r1},
        {CID_SECP521R1, NID_secp521r1},
        {CID_PBKDF2, NID_id_pbkdf2},
        {CID_PBES2, NID_pbes2},
        {CID_PBMAC1, NID_pbmac1},
        {CID_RSAES_OAEP, NID_rsaesOaep},
        {CID_PKIX_OCSP_BASIC, NID_id_pkix_OCSP_basic},
        {CID_PKIX_OCSP_NONCE, NID_id_pkix_OCSP_Nonce},
        {CID_AT_COMMONNAME, NID_commonName},
        {CID_AT_COUNTRYNAME, NID_countryName},
        {CID_AT_ORGANIZATIONNAME, NID_organizationName},
        {CID_AT_SERIALNUMBER, NID_serialNumber},
        {CID_AT_PSEUDONYM, NID_pseudonym},
        {CID_DOMAINCOMPONENT, NID_domainComponent},
        {CID_EMAILADDRESS, NID_pkcs9_emailAddress},
        {CID_CE_AUTHORITYKEYIDENTIFIER, NID_authority_key_identifier},
        {CID_CE_SUBJECTKEYIDENTIFIER, NID_subject_key_identifier},
        {CID_CE_KEYUSAGE, NID_key_usage},
        {CID_CE_SUBJECTALTNAME, NID_subject_alt_name},
        {CID_CE_BASICCONSTRAINTS, NID_basic_constraints},
        {CID_CE_CRLDISTRIBUTIONPOINTS, NID_crl_distribution_points},
        {CID_CE_EXTKEYUSAGE, NID_ext_key_usage},
        {CID_KP_SERVERAUTH, NID_server_auth},
        {CID_KP_CLIENTAUTH, NID_client_auth},
        {CID_KP_OCSPSIGNING, NID_OCSP_sign},
        {CID_PE_AUTHORITYINFOACCESS, NID_info_access},
        {CID_CE_CRLNUMBER, NID_crl_number},
        {CID_CE_CRLREASONS, NID_crl_reason},
        {CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, NID_pbe_WithSHA1And3_Key_TripleDES_CBC},
        {CID_KEYBAG, NID_keyBag},
        {CID_PKCS8SHROUDEDKEYBAG, NID_pkcs8ShroudedKeyBag},
        {CID_CERTBAG, NID_certBag},
        {CID_X509CERTIFICATE, NID_x509Certificate},
        {CID_FRIENDLYNAME, NID_friendlyName},
        {CID_LOCALKEYID, NID_localKeyID},
        {CID_PKCS7_SIMPLEDATA, NID_pkcs7_data},
        {CID_PKCS7_SIGNEDDATA, NID_pkcs7_signed},
        {CID_PKCS7_ENVELOPEDDATA, NID_pkcs7_enveloped},
        {CID_PKCS7_ENCRYPTEDDATA, NID_pkcs7_encrypted},
        {CID_PKCS9_AT_CONTENTTYPE, NID_pkcs9_contentType},
        {CID_PKCS9_AT_MESSAGEDIGEST, NID_pkcs9_messageDigest},
        {CID_PKCS9_AT_SIGNINGTIME, NID_pkcs9_signingTime},
        {CID_CHALLENGE_PWD_ATTR, NID_pkcs9_challengePassword},
        {CID_EXTENSIONREQUEST, NID_ext_req},
        {CID_SM3, NID_sm3},
        {CID_SM2DSAWITHSM3, NID_SM2_with_SM3},
        {CID_UNSTRUCTURED_NAME, NID_pkcs9_unstructuredName},
        {CID_AT_POSTALCODE, NID_postalCode},
        {CID_JD_COUNTRYNAME, NID_jurisdictionCountryName},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(std::to_string(k.cid) + " " + OBJ_nid2sn(k.nid));
        // Both sides are fetched afresh from their own tables, with no dotted string in between.
        // The OpenSSL object is borrowed, so nothing is freed.
        EXPECT_EQ(rowBytes(k.cid), opensslBytes(OBJ_nid2obj(k.nid)));
    }
}

// For each row, takes its names and identifier and looks them up again. The expected row for a
// name is found by a plain search over the table, so the test holds the reverse lookups to a
// simple rule: the lowest matching row from 1 upwards, or 0 if there is none.
TEST(OidTable, LookUpsGoBothWays) {
    // Counts the rows that return an identifier, for the comparison with the dotted list at the
    // end.
    int rowsWithOid = 0;
    for (SEC_CID cid = 0; cid < CID_COUNT; ++cid) {
        SCOPED_TRACE(cid);
        const char* longName = SEC_getLongOIDName(cid);
        const char* shortName = SEC_getShortOIDName(cid);
        // Every row needs both names, including row 0 and rows without an identifier. The search
        // below hands these pointers to strcmp, which does not accept null, so the test stops here
        // instead of going on.
        ASSERT_NE(longName, nullptr);
        ASSERT_NE(shortName, nullptr);
        // The first row of that name answers, never row 0.
        SEC_CID firstLong = 0;
        // Zero has two uses: it marks that no match has been found yet, and it is the answer
        // expected when no row from 1 upwards has the name. That works because the search never
        // considers row 0 as a match.
        SEC_CID firstShort = 0;
        // Compares against the whole table for each row, so the work grows with the square of
        // CID_COUNT. The zero tests on the results keep the first match when a later row has the
        // same name.
        for (SEC_CID other = 1; other < CID_COUNT; ++other) {
            if (firstLong == 0 && std::strcmp(SEC_getLongOIDName(other), longName) == 0) {
                firstLong = other;
            }
            if (firstShort == 0 && std::strcmp(SEC_getShortOIDName(other), shortName) == 0) {
                firstShort = other;
            }
        }
        // For a name shared by several rows the lookup must return the lowest of them, so it need
        // not return the row the name was taken from. Reordering rows that share a name changes
        // this answer.
        EXPECT_EQ(SEC_getCIDFromLongOIDName(longName), firstLong);
        EXPECT_EQ(SEC_getCIDFromShortOIDName(shortName), firstShort);
        // Apart from row 0 and the two exceptions, a long name must not already occur in a lower
        // row, so looking it up leads back to the same row. Short names are not held to this; for
        // them only the first-match rule applies.
        if (cid != 0 && cid != CID_ECKEY_WAPI && cid != CID_ECDH) {
            EXPECT_EQ(firstLong, cid);
        }
        const SEC_AsnOid_S* oid = SEC_getOID(cid);
        if (oid != nullptr) {
            ++rowsWithOid;
            // CID_ECDH and CID_ECKEY have the same identifier, 1.2.840.10045.2.1, so the bytes
            // alone cannot tell them apart. The lookup must settle on CID_ECKEY for both, and a
            // caller that starts from CID_ECDH does not get it back.
            SEC_CID expected = cid == CID_ECDH ? static_cast<SEC_CID>(CID_ECKEY) : cid;
            EXPECT_EQ(SEC_getCID(oid), expected);
            // A second descriptor at another address, pointing to the same bytes. The lookup must
            // go by the length and data it finds in the descriptor, not recognise the table's own
            // entry by its address.
            SEC_AsnOid_S copy = {oid->uiLength, oid->pucData};
            EXPECT_EQ(SEC_getCID(&copy), expected);
        }
    }
    // The encoding test already shows that listed rows have identifiers and unlisted rows have
    // none. Equal counts then add that kDotted names no row twice, since a repeated entry would
    // make the list longer than the number of rows.
    EXPECT_EQ(rowsWithOid, static_cast<int>(sizeof(kDotted) / sizeof(kDotted[0])));
}

// At namespace scope because the callback is a plain function and has no argument through which a
// test could pass its own list.
std::vector<std::string> g_reports;
// Log callback that keeps the message text and ignores the other arguments. The text is copied
// into a string, so the later comparison does not depend on how long the logger's buffer lives.
int keepReport(uint32_t, const char*, uint32_t, const char* text) {
    g_reports.push_back(text);
    return 0;
}

// Fixes exact numbers, names and failure answers that the table-driven tests leave open:
// identifiers held in the caller's own memory, shortened, empty and null input, which calls log a
// message, and case in names.
TEST(OidTable, EdgeCases) {
    // The content bytes of 2.16.840.1.101.3.4.1.2, written out by hand: 2 * 40 + 16 = 96 is 60,
    // 840 is 86 48, 101 is 65, and the remaining numbers take one byte each. As the array is not
    // the table's, a match must come from comparing bytes.
    const unsigned char aes128cbc[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02};
    SEC_AsnOid_S oid = {sizeof(aes128cbc), aes128cbc};
    EXPECT_EQ(SEC_getCID(&oid), static_cast<SEC_CID>(CID_AES128_CBC));
    // Pins the number itself. Inserting a row before this one would shift it, and the literal row
    // numbers used further down would then fail as well.
    EXPECT_EQ(CID_AES128_CBC, 19);
    const unsigned char ecKey[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    oid = {sizeof(ecKey), ecKey};
    EXPECT_EQ(SEC_getCID(&oid), 36u);
    // Drops the last byte, which leaves 1.2.840.10045.2. That has a row of its own, so the lookup
    // must return it and not the longer identifier that begins with the same six bytes: the length
    // has to match exactly.
    oid = {sizeof(ecKey) - 1, ecKey};
    EXPECT_EQ(SEC_getCID(&oid), static_cast<SEC_CID>(CID_PUBLICKEYTYPE));
    // With length 0 there is nothing to compare, although the pointer is valid. The answer must be
    // 0 and not the first row whose bytes match trivially.
    oid = {0, ecKey};
    EXPECT_EQ(SEC_getCID(&oid), 0u);
    // A length without data must be turned down before any byte is read. The next check does the
    // same for a null descriptor.
    oid = {3, nullptr};
    EXPECT_EQ(SEC_getCID(&oid), 0u);
    EXPECT_EQ(SEC_getCID(nullptr), 0u);

    SEC_setLogCallback(keepReport);
    // Rows 299 and 0 are valid numbers without an identifier, so null is the normal answer and
    // nothing may be logged. The empty list below is what separates this case from a number out of
    // range.
    EXPECT_EQ(SEC_getOID(299), nullptr);
    EXPECT_EQ(SEC_getOID(0), nullptr);
    EXPECT_TRUE(g_reports.empty());
    // CID_COUNT is the first number past the table, so this catches a bound that is off by one.
    // The call with 0xFFFFFFFF takes the largest 32-bit number, which must be refused and not wrap
    // round to a valid row.
    EXPECT_EQ(SEC_getOID(CID_COUNT), nullptr);
    EXPECT_EQ(SEC_getLongOIDName(CID_COUNT), nullptr);
    EXPECT_EQ(SEC_getShortOIDName(0xFFFFFFFF), nullptr);
    // Removes the callback before the comparison, so that later log messages in the same process
    // no longer reach this list.
    SEC_setLogCallback(nullptr);
    // Exactly one message for each of the three calls out of range, with the line break included
    // in the text.
    EXPECT_EQ(g_reports, (std::vector<std::string>(3, "Invalid CID\n")));

    // The short and the long name of this row differ only in case. The three checks show that
    // matching is case-sensitive and that each lookup searches its own kind of name: the
    // lower-case form is found as a long name but not as a short one.
    EXPECT_EQ(SEC_getCIDFromShortOIDName("AES-128-CBC"), 19u);
    EXPECT_EQ(SEC_getCIDFromShortOIDName("aes-128-cbc"), 0u);
    EXPECT_EQ(SEC_getCIDFromLongOIDName("aes-128-cbc"), 19u);
    // Row 0 bears this name, so 0 is both its number and the answer for a name that is not found.
    // A caller cannot tell the two apart from the result.
    EXPECT_EQ(SEC_getCIDFromLongOIDName("CID_UNKNOWN"), 0u);
    EXPECT_EQ(SEC_getCIDFromLongOIDName(nullptr), 0u);
    EXPECT_EQ(SEC_getCIDFromLongOIDName("id-ecPublicKey"), 36u);
    EXPECT_STREQ(SEC_getShortOIDName(8), "SCB2-256-ECB");
    EXPECT_STREQ(SEC_getLongOIDName(35), "dsaEncryption");
    // A short name need not look like an algorithm name: this row's is the text of its own
    // constant.
    EXPECT_STREQ(SEC_getShortOIDName(40), "CID_MD5");
    EXPECT_STREQ(SEC_getLongOIDName(0), "CID_UNKNOWN");
    // Nine numbers give eight bytes, because the first two share one: 1 * 40 + 3 = 43, or 2B,
    // followed by 06 01 05 05 08 01 02.
    EXPECT_EQ(SEC_getOID(CID_HMAC_SHA1_DIGEST)->uiLength, 8u);
}

}  // namespace
