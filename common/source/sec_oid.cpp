// The object identifier table: one row per algorithm identifier (CID), and its look-ups.
#include "sec_cid.h"
#include "sec_error.h"
#include "tamsec_osal.h"

namespace {

// DER contents octets of each row's object identifier, with the dotted form beside it.
const unsigned char kOid1[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04};  // 1.2.840.113549.3.4
// The number in each array's name is the CID of the row that uses it, so kOid2 belongs to row 2.
// The first octet packs the first two arcs as 40 times the first plus the second. Here 0x2B is 43,
// which is 40 * 1 + 3, giving 1.3. The arcs 14, 3, 2 and 6 are each below 128 and take one octet
// apiece, so the whole identifier needs five octets.
const unsigned char kOid2[] = {0x2B, 0x0E, 0x03, 0x02, 0x06};  // 1.3.14.3.2.6
const unsigned char kOid3[] = {0x2B, 0x0E, 0x03, 0x02, 0x07};  // 1.3.14.3.2.7
const unsigned char kOid4[] = {0x2B, 0x0E, 0x03, 0x02, 0x08};  // 1.3.14.3.2.8
const unsigned char kOid5[] = {0x2B, 0x0E, 0x03, 0x02, 0x09};  // 1.3.14.3.2.9
// The numbering jumps from 5 to 15 because rows 6 to 14 carry no object identifier and so need no
// array. An arc of 128 or more is split into groups of seven bits, with the top bit set on every
// octet but the last. So 0x86, 0xF7, 0x0D gives 6 * 16384 + 119 * 128 + 13, which is 113549, and
// 0x86, 0x48 gives 6 * 128 + 72, which is 840.
const unsigned char kOid15[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};  // 1.2.840.113549.3.7
// A first octet of 80 or more means the first arc is 2, and the second arc is what remains after
// taking away 80. 0x60 is 96, so this begins 2.16. The same rule gives 2.5 for 0x55 and 2.23 for
// 0x67 further down.
const unsigned char kOid18[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x01};  // 2.16.840.1.101.3.4.1.1
const unsigned char kOid19[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02};  // 2.16.840.1.101.3.4.1.2
const unsigned char kOid20[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x03};  // 2.16.840.1.101.3.4.1.3
const unsigned char kOid21[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x04};  // 2.16.840.1.101.3.4.1.4
// The octets are hexadecimal and the dotted form is decimal, so 0x15 here is arc 21, not 15. The
// identifiers of rows 18 to 29 agree in their first eight octets and differ in the ninth alone, so
// a wrong last octet would silently turn one mode or key size into another.
const unsigned char kOid22[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x15};  // 2.16.840.1.101.3.4.1.21
const unsigned char kOid23[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x16};  // 2.16.840.1.101.3.4.1.22
const unsigned char kOid24[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x17};  // 2.16.840.1.101.3.4.1.23
const unsigned char kOid25[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x18};  // 2.16.840.1.101.3.4.1.24
const unsigned char kOid26[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x29};  // 2.16.840.1.101.3.4.1.41
const unsigned char kOid27[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2A};  // 2.16.840.1.101.3.4.1.42
const unsigned char kOid28[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2B};  // 2.16.840.1.101.3.4.1.43
const unsigned char kOid29[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2C};  // 2.16.840.1.101.3.4.1.44
// This is kOid67 with one more arc, 1, on the end. Both can sit in the table because the look-up
// compares lengths before octets: nine octets here, eight there.
const unsigned char kOid34[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};  // 1.2.840.113549.1.1.1
// 0xCE, 0x38 is 78 * 128 + 56, which is 10040. The neighbouring arcs 10045 and 10046 start with
// the same 0xCE and differ in the low seven bits, 0x3D and 0x3E.
const unsigned char kOid35[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};  // 1.2.840.10040.4.1
// Row 39 holds the same seven octets. SEC_getCID scans upwards and stops at the first match, so
// these octets come back as CID 36. Moving this row below row 39 would change that answer.
const unsigned char kOid36[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};  // 1.2.840.10045.2.1
// 0x81, 0x1C is 1 * 128 + 28, which is 156, and 0xD7, 0x63 is 87 * 128 + 99, which is 11235. Row
// 37 shares both of its names with row 36 but not its octets, so the two are told apart by object
// identifier and not by name.
const unsigned char kOid37[] = {0x2A, 0x81, 0x1C, 0xD7, 0x63, 0x01, 0x01, 0x02, 0x01};  // 1.2.156.11235.1.1.2.1
const unsigned char kOid38[] = {0x2A, 0x86, 0x48, 0xCE, 0x3E, 0x02, 0x01};  // 1.2.840.10046.2.1
// Row 39 repeats the octets and the names of row 36. Going from CID 39 to its object identifier
// works, but going back from those octets, or from the name, yields 36. Code that converts a CID
// to an identifier and back must not expect to get 39 again.
const unsigned char kOid39[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};  // 1.2.840.10045.2.1
const unsigned char kOid40[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05};  // 1.2.840.113549.2.5
const unsigned char kOid41[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};  // 1.3.14.3.2.26
// Rows 42 to 45 do not follow the order of the last arc: CID_SHA224 ends in 4, while CID_SHA256,
// CID_SHA384 and CID_SHA512 end in 1, 2 and 3. A CID therefore can't be worked out from the last
// arc by adding an offset; it has to be looked up.
const unsigned char kOid42[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04};  // 2.16.840.1.101.3.4.2.4
const unsigned char kOid43[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};  // 2.16.840.1.101.3.4.2.1
const unsigned char kOid44[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};  // 2.16.840.1.101.3.4.2.2
const unsigned char kOid45[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};  // 2.16.840.1.101.3.4.2.3
// Row 46 sits in another branch than the rows after it: 1.3.6.1.5.5.8.1.1 here, against
// 1.2.840.113549.2.7 to .11 for rows 47 to 51. Row 320 is the neighbour of this one by arc, ending
// in 2, although its CID is far away.
const unsigned char kOid46[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x08, 0x01, 0x01};  // 1.3.6.1.5.5.8.1.1
const unsigned char kOid47[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x07};  // 1.2.840.113549.2.7
const unsigned char kOid48[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x08};  // 1.2.840.113549.2.8
const unsigned char kOid49[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x09};  // 1.2.840.113549.2.9
const unsigned char kOid50[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x0A};  // 1.2.840.113549.2.10
const unsigned char kOid51[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x0B};  // 1.2.840.113549.2.11
const unsigned char kOid52[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};  // 1.2.840.113549.1.1.4
const unsigned char kOid53[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};  // 1.2.840.113549.1.1.5
// Rows 53 and 54 have different object identifiers and so different CIDs, though their names
// differ only by the ending OLD. SEC_getCID does not fold one into the other: nine octets ending
// in 0x05 give 53, and these five give 54. A caller that wants to accept both has to test for
// both.
const unsigned char kOid54[] = {0x2B, 0x0E, 0x03, 0x02, 0x1D};  // 1.3.14.3.2.29
const unsigned char kOid55[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03};  // 1.2.840.10040.4.3
// Rows 55 and 56 form another such pair, with seven octets for CID_DSAWITHSHA1 and these five for
// CID_DSAWITHSHA1_2. Each keeps its own CID through every look-up here.
const unsigned char kOid56[] = {0x2B, 0x0E, 0x03, 0x02, 0x1B};  // 1.3.14.3.2.27
// The last arc alone does not identify a row. This identifier and kOid58 both end in 0x01, but
// this one is 10045.4.1 in seven octets and the other is 10045.4.3.1 in eight.
const unsigned char kOid57[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x01};  // 1.2.840.10045.4.1
const unsigned char kOid58[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x01};  // 1.2.840.10045.4.3.1
const unsigned char kOid59[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};  // 1.2.840.10045.4.3.2
const unsigned char kOid60[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03};  // 1.2.840.10045.4.3.3
const unsigned char kOid61[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x04};  // 1.2.840.10045.4.3.4
const unsigned char kOid62[] = {0x2A, 0x81, 0x1C, 0xD7, 0x63, 0x01, 0x01, 0x01};  // 1.2.156.11235.1.1.1
// Arcs 11, 12 and 13 appear as 0x0B, 0x0C and 0x0D. They are still below 128, so rows 63 to 65
// keep the nine octets of rows 52 and 53.
const unsigned char kOid63[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};  // 1.2.840.113549.1.1.11
const unsigned char kOid64[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C};  // 1.2.840.113549.1.1.12
const unsigned char kOid65[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};  // 1.2.840.113549.1.1.13
const unsigned char kOid66[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x02, 0x01, 0x01, 0x16};  // 2.16.840.1.101.2.1.1.22
// Rows such as this one stand for a branch and not for a leaf. The eight octets are the start of
// kOid34, kOid52 and others, yet a look-up of one of those never stops here, since a match needs
// equal lengths. Equally, an unlisted identifier below this branch gives CID_UNKNOWN and not 67.
const unsigned char kOid67[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};  // 1.2.840.113549.1.1
// These five octets open a long run of rows, up to kOid107. The branch rows among them, such as
// 69, 70, 77 and 78, add one arc each. Their place before or after their children has no effect on
// the result.
const unsigned char kOid68[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D};  // 1.2.840.10045
const unsigned char kOid69[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04};  // 1.2.840.10045.4
const unsigned char kOid70[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01};  // 1.2.840.10045.1
const unsigned char kOid71[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x01};  // 1.2.840.10045.1.1
const unsigned char kOid72[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x02};  // 1.2.840.10045.1.2
const unsigned char kOid73[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x02, 0x03};  // 1.2.840.10045.1.2.3
const unsigned char kOid74[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x02, 0x03, 0x01};  // 1.2.840.10045.1.2.3.1
const unsigned char kOid75[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x02, 0x03, 0x02};  // 1.2.840.10045.1.2.3.2
const unsigned char kOid76[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x02, 0x03, 0x03};  // 1.2.840.10045.1.2.3.3
const unsigned char kOid77[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02};  // 1.2.840.10045.2
const unsigned char kOid78[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03};  // 1.2.840.10045.3
// The final octet is zero because the arc is 0, not because the array ends there. Octets like this
// are the reason that a row carries an explicit length and that the comparison runs over that
// length: a string function would stop at the zero and lose the curve number in kOid80 to kOid99.
const unsigned char kOid79[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00};  // 1.2.840.10045.3.0
const unsigned char kOid80[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x01};  // 1.2.840.10045.3.0.1
const unsigned char kOid81[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x02};  // 1.2.840.10045.3.0.2
const unsigned char kOid82[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x03};  // 1.2.840.10045.3.0.3
const unsigned char kOid83[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x04};  // 1.2.840.10045.3.0.4
const unsigned char kOid84[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x05};  // 1.2.840.10045.3.0.5
const unsigned char kOid85[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x06};  // 1.2.840.10045.3.0.6
const unsigned char kOid86[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x07};  // 1.2.840.10045.3.0.7
const unsigned char kOid87[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x08};  // 1.2.840.10045.3.0.8
const unsigned char kOid88[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x09};  // 1.2.840.10045.3.0.9
// For rows 80 to 99 the last arc happens to be the CID less 79, so row 89 ends in 10, written
// 0x0A. This holds in this run alone and no code relies on it.
const unsigned char kOid89[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0A};  // 1.2.840.10045.3.0.10
const unsigned char kOid90[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0B};  // 1.2.840.10045.3.0.11
const unsigned char kOid91[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0C};  // 1.2.840.10045.3.0.12
const unsigned char kOid92[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0D};  // 1.2.840.10045.3.0.13
const unsigned char kOid93[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0E};  // 1.2.840.10045.3.0.14
const unsigned char kOid94[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x0F};  // 1.2.840.10045.3.0.15
const unsigned char kOid95[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x10};  // 1.2.840.10045.3.0.16
const unsigned char kOid96[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x11};  // 1.2.840.10045.3.0.17
const unsigned char kOid97[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x12};  // 1.2.840.10045.3.0.18
const unsigned char kOid98[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x13};  // 1.2.840.10045.3.0.19
const unsigned char kOid99[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x00, 0x14};  // 1.2.840.10045.3.0.20
// This differs from kOid79 in its last octet, 1 against 0. The eight-octet identifiers of rows 101
// to 107 extend this one, as those of rows 80 to 99 extend kOid79.
const unsigned char kOid100[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01};  // 1.2.840.10045.3.1
const unsigned char kOid101[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x01};  // 1.2.840.10045.3.1.1
const unsigned char kOid102[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x02};  // 1.2.840.10045.3.1.2
const unsigned char kOid103[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x03};  // 1.2.840.10045.3.1.3
const unsigned char kOid104[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x04};  // 1.2.840.10045.3.1.4
const unsigned char kOid105[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x05};  // 1.2.840.10045.3.1.5
const unsigned char kOid106[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x06};  // 1.2.840.10045.3.1.6
const unsigned char kOid107[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};  // 1.2.840.10045.3.1.7
// 0x86, 0xF8, 0x45 is 6 * 16384 + 120 * 128 + 69, which is 113733. The leading 0x86 is shared with
// 113549 and 113533, so a comparison has to reach the second octet of the arc to tell the three
// apart.
const unsigned char kOid108[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45};  // 2.16.840.1.113733
const unsigned char kOid109[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01};  // 2.16.840.1.113733.1
const unsigned char kOid110[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09};  // 2.16.840.1.113733.1.9
// The arcs under 2.16.840.1.113733.1.9 start at 2 in this table, so row 111 ends in 2 and row 117
// in 8. An identifier ending in 1 has no row, and SEC_getCID answers CID_UNKNOWN for it.
const unsigned char kOid111[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x02};  // 2.16.840.1.113733.1.9.2
const unsigned char kOid112[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x03};  // 2.16.840.1.113733.1.9.3
const unsigned char kOid113[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x04};  // 2.16.840.1.113733.1.9.4
const unsigned char kOid114[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x05};  // 2.16.840.1.113733.1.9.5
const unsigned char kOid115[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x06};  // 2.16.840.1.113733.1.9.6
const unsigned char kOid116[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x07};  // 2.16.840.1.113733.1.9.7
const unsigned char kOid117[] = {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x45, 0x01, 0x09, 0x08};  // 2.16.840.1.113733.1.9.8
// Row 118 is the six-octet stem of every identifier here that begins 1.2.840.113549. Row 1 already
// uses that stem, 117 rows earlier, which shows that a parent need not come before its children.
const unsigned char kOid118[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D};  // 1.2.840.113549
const unsigned char kOid119[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01};  // 1.2.840.113549.1
const unsigned char kOid120[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05};  // 1.2.840.113549.1.5
// Rows 121 to 129 run through the last arcs 12, 1, 4, 3, 6, 10, 11, 13 and 14, in that order.
// Sorting the arrays by arc would break the tie between array number and CID, so a new entry
// belongs where its CID puts it.
const unsigned char kOid121[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0C};  // 1.2.840.113549.1.5.12
const unsigned char kOid122[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x01};  // 1.2.840.113549.1.5.1
const unsigned char kOid123[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x04};  // 1.2.840.113549.1.5.4
const unsigned char kOid124[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x03};  // 1.2.840.113549.1.5.3
const unsigned char kOid125[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x06};  // 1.2.840.113549.1.5.6
const unsigned char kOid126[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0A};  // 1.2.840.113549.1.5.10
const unsigned char kOid127[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0B};  // 1.2.840.113549.1.5.11
const unsigned char kOid128[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0D};  // 1.2.840.113549.1.5.13
const unsigned char kOid129[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0E};  // 1.2.840.113549.1.5.14
const unsigned char kOid130[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02};  // 1.2.840.113549.2
const unsigned char kOid131[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03};  // 1.2.840.113549.3
const unsigned char kOid132[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x02};  // 1.2.840.113549.3.2
const unsigned char kOid133[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x09};  // 1.2.840.113549.3.9
const unsigned char kOid134[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x07};  // 1.2.840.113549.1.1.7
// 0x30 is arc 48. The identifiers of rows 135 to 141 lie below 1.3.6.1.5.5.7.48.1, whose own row
// comes later, at 151, and has eight octets against nine here. An unlisted ninth octet, such as
// 0x08, matches neither these rows nor row 151.
const unsigned char kOid135[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};  // 1.3.6.1.5.5.7.48.1.1
const unsigned char kOid136[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02};  // 1.3.6.1.5.5.7.48.1.2
const unsigned char kOid137[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x03};  // 1.3.6.1.5.5.7.48.1.3
const unsigned char kOid138[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x04};  // 1.3.6.1.5.5.7.48.1.4
const unsigned char kOid139[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x05};  // 1.3.6.1.5.5.7.48.1.5
const unsigned char kOid140[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x06};  // 1.3.6.1.5.5.7.48.1.6
const unsigned char kOid141[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x07};  // 1.3.6.1.5.5.7.48.1.7
const unsigned char kOid142[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x07};  // 1.2.840.113549.1.9.7
const unsigned char kOid143[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x0E};  // 1.2.840.113549.1.9.14
// These six octets are the common start of the rows for 1.3.6.1.5.5.7. The branch rows 145 to 148
// add one octet for arcs 1, 2, 3 and 48, and the leaves add one or two more.
const unsigned char kOid144[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07};  // 1.3.6.1.5.5.7
const unsigned char kOid145[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01};  // 1.3.6.1.5.5.7.1
const unsigned char kOid146[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02};  // 1.3.6.1.5.5.7.2
const unsigned char kOid147[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03};  // 1.3.6.1.5.5.7.3
const unsigned char kOid148[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30};  // 1.3.6.1.5.5.7.48
const unsigned char kOid149[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01};  // 1.3.6.1.5.5.7.2.1
const unsigned char kOid150[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02};  // 1.3.6.1.5.5.7.2.2
const unsigned char kOid151[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01};  // 1.3.6.1.5.5.7.48.1
const unsigned char kOid152[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02};  // 1.3.6.1.5.5.7.48.2
const unsigned char kOid153[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x03};  // 1.3.6.1.5.5.7.48.3
const unsigned char kOid154[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x05};  // 1.3.6.1.5.5.7.48.5
// Rows 155 and 173 have the shortest identifiers in the table, two octets each. 0x55 is 85, which
// is 80 + 5, so it stands for 2.5, and the second octet is the third arc, 4 here and 29 in
// kOid173.
const unsigned char kOid155[] = {0x55, 0x04};  // 2.5.4
// With three octets per identifier, rows 156 to 170 differ in the last octet alone. 0x29 is arc
// 41; reading it as decimal 29 would point at a different identifier.
const unsigned char kOid156[] = {0x55, 0x04, 0x29};  // 2.5.4.41
const unsigned char kOid157[] = {0x55, 0x04, 0x04};  // 2.5.4.4
const unsigned char kOid158[] = {0x55, 0x04, 0x2A};  // 2.5.4.42
const unsigned char kOid159[] = {0x55, 0x04, 0x2B};  // 2.5.4.43
const unsigned char kOid160[] = {0x55, 0x04, 0x2C};  // 2.5.4.44
const unsigned char kOid161[] = {0x55, 0x04, 0x03};  // 2.5.4.3
const unsigned char kOid162[] = {0x55, 0x04, 0x07};  // 2.5.4.7
const unsigned char kOid163[] = {0x55, 0x04, 0x08};  // 2.5.4.8
const unsigned char kOid164[] = {0x55, 0x04, 0x0A};  // 2.5.4.10
const unsigned char kOid165[] = {0x55, 0x04, 0x0B};  // 2.5.4.11
const unsigned char kOid166[] = {0x55, 0x04, 0x0C};  // 2.5.4.12
const unsigned char kOid167[] = {0x55, 0x04, 0x2E};  // 2.5.4.46
const unsigned char kOid168[] = {0x55, 0x04, 0x06};  // 2.5.4.6
const unsigned char kOid169[] = {0x55, 0x04, 0x05};  // 2.5.4.5
const unsigned char kOid170[] = {0x55, 0x04, 0x41};  // 2.5.4.65
// A first octet of 9 is below 40, so the first arc is 0 and the identifier begins 0.9. 0x92, 0x26
// is 18 * 128 + 38, which is 2342. The four octets 0x89, 0x93, 0xF2, 0x2C hold one arc: 9 *
// 2097152 + 19 * 16384 + 114 * 128 + 44, which is 19200300. The whole comes to ten octets for
// seven arcs.
const unsigned char kOid171[] = {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19};  // 0.9.2342.19200300.100.1.25
const unsigned char kOid172[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};  // 1.2.840.113549.1.9.1
const unsigned char kOid173[] = {0x55, 0x1D};  // 2.5.29
const unsigned char kOid174[] = {0x55, 0x1D, 0x23};  // 2.5.29.35
const unsigned char kOid175[] = {0x55, 0x1D, 0x0E};  // 2.5.29.14
const unsigned char kOid176[] = {0x55, 0x1D, 0x0F};  // 2.5.29.15
const unsigned char kOid177[] = {0x55, 0x1D, 0x10};  // 2.5.29.16
const unsigned char kOid178[] = {0x55, 0x1D, 0x20};  // 2.5.29.32
// This is kOid178 followed by an arc of 0. The row must give length 4: with length 3 the zero
// would be left out, the row would equal row 178, and the four-octet form would match nothing.
const unsigned char kOid179[] = {0x55, 0x1D, 0x20, 0x00};  // 2.5.29.32.0
const unsigned char kOid180[] = {0x55, 0x1D, 0x21};  // 2.5.29.33
const unsigned char kOid181[] = {0x55, 0x1D, 0x11};  // 2.5.29.17
const unsigned char kOid182[] = {0x55, 0x1D, 0x12};  // 2.5.29.18
const unsigned char kOid183[] = {0x55, 0x1D, 0x09};  // 2.5.29.9
const unsigned char kOid184[] = {0x55, 0x1D, 0x13};  // 2.5.29.19
const unsigned char kOid185[] = {0x55, 0x1D, 0x1E};  // 2.5.29.30
const unsigned char kOid186[] = {0x55, 0x1D, 0x24};  // 2.5.29.36
const unsigned char kOid187[] = {0x55, 0x1D, 0x1F};  // 2.5.29.31
const unsigned char kOid188[] = {0x55, 0x1D, 0x25};  // 2.5.29.37
// As with kOid179, the trailing zero is a real arc and counts towards the length, so four octets
// mean row 189 and the first three alone mean row 188.
const unsigned char kOid189[] = {0x55, 0x1D, 0x25, 0x00};  // 2.5.29.37.0
const unsigned char kOid190[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};  // 1.3.6.1.5.5.7.3.1
const unsigned char kOid191[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};  // 1.3.6.1.5.5.7.3.2
const unsigned char kOid192[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03};  // 1.3.6.1.5.5.7.3.3
const unsigned char kOid193[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04};  // 1.3.6.1.5.5.7.3.4
const unsigned char kOid194[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08};  // 1.3.6.1.5.5.7.3.8
const unsigned char kOid195[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09};  // 1.3.6.1.5.5.7.3.9
// 0x11 is arc 17. The arcs of rows 190 to 196 are 1, 2, 3, 4, 8, 9 and 17, so the gaps between
// them are not rows that can be looked up.
const unsigned char kOid196[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x11};  // 1.3.6.1.5.5.7.3.17
const unsigned char kOid197[] = {0x55, 0x1D, 0x36};  // 2.5.29.54
const unsigned char kOid198[] = {0x55, 0x1D, 0x2E};  // 2.5.29.46
const unsigned char kOid199[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01};  // 1.3.6.1.5.5.7.1.1
const unsigned char kOid200[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x0B};  // 1.3.6.1.5.5.7.1.11
const unsigned char kOid201[] = {0x55, 0x1D, 0x14};  // 2.5.29.20
const unsigned char kOid202[] = {0x55, 0x1D, 0x1C};  // 2.5.29.28
const unsigned char kOid203[] = {0x55, 0x1D, 0x1B};  // 2.5.29.27
const unsigned char kOid204[] = {0x55, 0x1D, 0x15};  // 2.5.29.21
const unsigned char kOid205[] = {0x55, 0x1D, 0x1D};  // 2.5.29.29
const unsigned char kOid206[] = {0x55, 0x1D, 0x17};  // 2.5.29.23
const unsigned char kOid207[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x02};  // 1.2.840.10040.2
const unsigned char kOid208[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x02, 0x01};  // 1.2.840.10040.2.1
const unsigned char kOid209[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x02, 0x02};  // 1.2.840.10040.2.2
const unsigned char kOid210[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x02, 0x03};  // 1.2.840.10040.2.3
const unsigned char kOid211[] = {0x55, 0x1D, 0x18};  // 2.5.29.24
const unsigned char kOid212[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09, 0x01};  // 1.3.6.1.5.5.7.9.1
const unsigned char kOid213[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09, 0x02};  // 1.3.6.1.5.5.7.9.2
const unsigned char kOid214[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09, 0x03};  // 1.3.6.1.5.5.7.9.3
const unsigned char kOid215[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09, 0x04};  // 1.3.6.1.5.5.7.9.4
const unsigned char kOid216[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09, 0x05};  // 1.3.6.1.5.5.7.9.5
// The branch row 217 comes after its children, rows 212 to 216. SEC_getCID still finds each of
// them, because a seven-octet row can't match an eight-octet request whichever is tried first.
const unsigned char kOid217[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x09};  // 1.3.6.1.5.5.7.9
const unsigned char kOid218[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x08, 0x03};  // 1.3.6.1.5.5.7.8.3
const unsigned char kOid219[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x08};  // 1.3.6.1.5.5.7.8
// 0x67 is 103, which is 80 + 23, so the identifier begins 2.23. The remaining arcs 43, 3 and 1
// each fit one octet, giving four in all.
const unsigned char kOid220[] = {0x67, 0x2B, 0x03, 0x01};  // 2.23.43.3.1
// 0x86, 0xF6, 0x7D is 6 * 16384 + 118 * 128 + 125, which is 113533. It is 16 less than 113549, so
// that both the second and the third octet of the arc change, and an eye used to 0xF7, 0x0D can
// easily misread it. Arc 66 follows as 0x42 and 13 as 0x0D.
const unsigned char kOid221[] = {0x2A, 0x86, 0x48, 0x86, 0xF6, 0x7D, 0x07, 0x42, 0x0D};  // 1.2.840.113533.7.66.13
const unsigned char kOid222[] = {0x2A, 0x86, 0x48, 0x86, 0xF6, 0x7D, 0x07, 0x42, 0x1E};  // 1.2.840.113533.7.66.30
const unsigned char kOid223[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04};  // 1.3.6.1.5.5.7.4
const unsigned char kOid224[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x01};  // 1.3.6.1.5.5.7.4.1
const unsigned char kOid225[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x02};  // 1.3.6.1.5.5.7.4.2
const unsigned char kOid226[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x03};  // 1.3.6.1.5.5.7.4.3
const unsigned char kOid227[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x04};  // 1.3.6.1.5.5.7.4.4
const unsigned char kOid228[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x05};  // 1.3.6.1.5.5.7.4.5
const unsigned char kOid229[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x06};  // 1.3.6.1.5.5.7.4.6
// The arcs go from 6 in row 229 to 14 here, so identifiers ending in 7 to 13 under this branch
// come back as CID_UNKNOWN.
const unsigned char kOid230[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x04, 0x0E};  // 1.3.6.1.5.5.7.4.14
const unsigned char kOid231[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05};  // 1.3.6.1.5.5.7.5
const unsigned char kOid232[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01};  // 1.3.6.1.5.5.7.5.1
const unsigned char kOid233[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x01};  // 1.3.6.1.5.5.7.5.1.1
const unsigned char kOid234[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x02};  // 1.3.6.1.5.5.7.5.1.2
const unsigned char kOid235[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x03};  // 1.3.6.1.5.5.7.5.1.3
const unsigned char kOid236[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x04};  // 1.3.6.1.5.5.7.5.1.4
const unsigned char kOid237[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x05};  // 1.3.6.1.5.5.7.5.1.5
const unsigned char kOid238[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x01, 0x06};  // 1.3.6.1.5.5.7.5.1.6
const unsigned char kOid239[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x02};  // 1.3.6.1.5.5.7.5.2
const unsigned char kOid240[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x02, 0x01};  // 1.3.6.1.5.5.7.5.2.1
const unsigned char kOid241[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x05, 0x02, 0x02};  // 1.3.6.1.5.5.7.5.2.2
const unsigned char kOid242[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C};  // 1.2.840.113549.1.12
const unsigned char kOid243[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01};  // 1.2.840.113549.1.12.1
const unsigned char kOid244[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x01};  // 1.2.840.113549.1.12.1.1
const unsigned char kOid245[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x02};  // 1.2.840.113549.1.12.1.2
const unsigned char kOid246[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x03};  // 1.2.840.113549.1.12.1.3
const unsigned char kOid247[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x04};  // 1.2.840.113549.1.12.1.4
const unsigned char kOid248[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x05};  // 1.2.840.113549.1.12.1.5
const unsigned char kOid249[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x06};  // 1.2.840.113549.1.12.1.6
// This branch has ten octets, ending with the arcs 12, 10 and 1. Its children in rows 251 to 256
// add one more, which makes eleven, the greatest length in the table; rows 317 to 319 reach it
// too.
const unsigned char kOid250[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01};  // 1.2.840.113549.1.12.10.1
const unsigned char kOid251[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x01};  // 1.2.840.113549.1.12.10.1.1
const unsigned char kOid252[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x02};  // 1.2.840.113549.1.12.10.1.2
const unsigned char kOid253[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x03};  // 1.2.840.113549.1.12.10.1.3
const unsigned char kOid254[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x04};  // 1.2.840.113549.1.12.10.1.4
const unsigned char kOid255[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x05};  // 1.2.840.113549.1.12.10.1.5
const unsigned char kOid256[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, 0x06};  // 1.2.840.113549.1.12.10.1.6
// Rows 257 and 258 lie one level deeper than rows 259 and 260, under arc 22, so they have ten
// octets where those two have nine.
const unsigned char kOid257[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};  // 1.2.840.113549.1.9.22.1
const unsigned char kOid258[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x02};  // 1.2.840.113549.1.9.22.2
const unsigned char kOid259[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x14};  // 1.2.840.113549.1.9.20
const unsigned char kOid260[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};  // 1.2.840.113549.1.9.21
const unsigned char kOid261[] = {0x55, 0x04, 0x27};  // 2.5.4.39
const unsigned char kOid262[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};  // 1.2.840.113549.1.7
const unsigned char kOid263[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};  // 1.2.840.113549.1.7.1
const unsigned char kOid264[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};  // 1.2.840.113549.1.7.2
const unsigned char kOid265[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};  // 1.2.840.113549.1.7.3
const unsigned char kOid266[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x04};  // 1.2.840.113549.1.7.4
const unsigned char kOid267[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x05};  // 1.2.840.113549.1.7.5
const unsigned char kOid268[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x06};  // 1.2.840.113549.1.7.6
const unsigned char kOid269[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09};  // 1.2.840.113549.1.9
const unsigned char kOid270[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};  // 1.2.840.113549.1.9.3
const unsigned char kOid271[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};  // 1.2.840.113549.1.9.4
const unsigned char kOid272[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};  // 1.2.840.113549.1.9.5
const unsigned char kOid273[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x06};  // 1.2.840.113549.1.9.6
// 0x19 is arc 25, and the arc after it is 3. Rows 270 to 273 have their leaf arc directly in the
// position of this 0x19, which is why they are one octet shorter.
const unsigned char kOid274[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x19, 0x03};  // 1.2.840.113549.1.9.25.3
const unsigned char kOid275[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x19, 0x04};  // 1.2.840.113549.1.9.25.4
// Array numbers jump from 275 to 288, as rows 276 to 287 have no object identifier. 0x81, 0x04 is
// 1 * 128 + 4, which is 132. The 0x00 after it is an arc of its own, so the five octets read 1.3,
// 132, 0 and 34.
const unsigned char kOid288[] = {0x2B, 0x81, 0x04, 0x00, 0x22};  // 1.3.132.0.34
const unsigned char kOid289[] = {0x2B, 0x81, 0x04, 0x00, 0x23};  // 1.3.132.0.35
// 0xCF, 0x55 is 79 * 128 + 85, which is 10197, and 0x83, 0x11 is 3 * 128 + 17, which is 401. Both
// octets of such a pair are needed: 0x83 alone would be an unfinished arc, as its top bit says
// that more follows.
const unsigned char kOid290[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x11};  // 1.2.156.10197.1.401
// Number 291 is skipped because CID_HMAC_SM3 has no object identifier in its row. In rows 292 to
// 294 the last arcs 501, 502 and 503 share the octet 0x83 and go on with 0x75, 0x76 and 0x77, as
// 384 + 117 is 501.
const unsigned char kOid292[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};  // 1.2.156.10197.1.501
const unsigned char kOid293[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x76};  // 1.2.156.10197.1.502
const unsigned char kOid294[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x77};  // 1.2.156.10197.1.503
// 0x82, 0x2D is 2 * 128 + 45, which is 301. The identifiers of rows 296 to 298 add the arcs 1, 2
// and 3 to these eight octets, so their rows have length 9 against 8 for this one.
const unsigned char kOid295[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};  // 1.2.156.10197.1.301
const unsigned char kOid296[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x01};  // 1.2.156.10197.1.301.1
const unsigned char kOid297[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x02};  // 1.2.156.10197.1.301.2
const unsigned char kOid298[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x03};  // 1.2.156.10197.1.301.3
// Rows 299 to 304 have names but no object identifier, so the arrays resume at 305. The
// identifiers of rows 305 and 306 belong by arc with those of rows 270 to 273, but their CIDs
// place them here.
const unsigned char kOid305[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x02};  // 1.2.840.113549.1.9.2
const unsigned char kOid306[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x08};  // 1.2.840.113549.1.9.8
// Rows 307 to 313 are without object identifiers too. The three identifiers that follow extend
// kOid155, 2.5.4, with arcs 9, 15 and 17, and so join rows 156 to 170 by content though not by
// position.
const unsigned char kOid314[] = {0x55, 0x04, 0x09};  // 2.5.4.9
const unsigned char kOid315[] = {0x55, 0x04, 0x0F};  // 2.5.4.15
const unsigned char kOid316[] = {0x55, 0x04, 0x11};  // 2.5.4.17
// 0x82, 0x37 is 2 * 128 + 55, which is 311, while 0x3C is 60 and stands alone because it is below
// 128. Rows 317 to 319 differ in the eleventh octet alone.
const unsigned char kOid317[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x01};  // 1.3.6.1.4.1.311.60.2.1.1
const unsigned char kOid318[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x02};  // 1.3.6.1.4.1.311.60.2.1.2
const unsigned char kOid319[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x03};  // 1.3.6.1.4.1.311.60.2.1.3
// This ends in 2 where kOid46 ends in 1. Row 47, CID_HMAC_SHA1, and this row,
// CID_HMAC_SHA1_DIGEST, have unrelated identifiers, so a look-up keeps them as two CIDs.
const unsigned char kOid320[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x08, 0x01, 0x02};  // 1.3.6.1.5.5.8.1.2
const unsigned char kOid321[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x01};  // 2.16.840.1.101.3.4.3.1
// To add an identifier, define its array here under the number of its CID and put a row at exactly
// that index in the table. The octets must not include the DER tag and length, and the row's count
// must equal the number of octets in the array.
const unsigned char kOid322[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02};  // 2.16.840.1.101.3.4.3.2

// One table row, filled by position, so the order of the fields here has to match the order of the
// braces in the table. The row has no field for its CID: the index is the CID, and a row inserted
// in the middle would shift all the later ones to wrong numbers.
struct OidRow {
    // Holds the octet count first and then a pointer to one of the constant arrays above. The
    // count is typed by hand in the table and nothing checks it against the array. Too small a
    // count would match a shorter identifier, and too large a count would let the comparison read
    // past the end of the array.
    SEC_AsnOid_S oid;
    // Neither name may be null, since the name look-ups hand it straight to tamsec_strcmp. If
    // CID_COUNT were raised without a new row, the language would fill the extra rows with null
    // pointers and the build would still succeed.
    const char* longName;
    // In the early cipher rows this is the long name in capitals, for instance "rc4" and "RC4".
    // Row 35 pairs "dsaEncryption" with "DSA", and many later rows repeat one string in both
    // fields. So one name can't be derived from the other by changing case.
    const char* shortName;
};

// Indexed by CID. A row without an object identifier has length 0 and null data.
const OidRow g_astOIDTable[CID_COUNT] = {
    {{0, nullptr}, "CID_UNKNOWN", "CID_UNKNOWN"},  // 0
    {{8, kOid1}, "rc4", "RC4"},  // 1 1.2.840.113549.3.4
    {{5, kOid2}, "des-ecb", "DES-ECB"},  // 2 1.3.14.3.2.6
    {{5, kOid3}, "des-cbc", "DES-CBC"},  // 3 1.3.14.3.2.7
    {{5, kOid4}, "des-ofb", "DES-OFB"},  // 4 1.3.14.3.2.8
    {{5, kOid5}, "des-cfb", "DES-CFB"},  // 5 1.3.14.3.2.9
    {{0, nullptr}, "scb2-128-ecb", "SCB2-128-ECB"},  // 6
    {{0, nullptr}, "scb2-128-cbc", "SCB2-128-CBC"},  // 7
    {{0, nullptr}, "scb2-256-ecb", "SCB2-256-ECB"},  // 8
    {{0, nullptr}, "scb2-256-cbc", "SCB2-256-CBC"},  // 9
    {{0, nullptr}, "des-ede", "DES-EDE"},  // 10
    {{0, nullptr}, "des-ede-cbc", "DES-EDE-CBC"},  // 11
    {{0, nullptr}, "des-ede-ofb", "DES-EDE-OFB"},  // 12
    {{0, nullptr}, "des-ede-cfb", "DES-EDE-CFB"},  // 13
    {{0, nullptr}, "des-ede3", "DES-EDE3"},  // 14
    {{8, kOid15}, "des-ede3-cbc", "DES-EDE3-CBC"},  // 15 1.2.840.113549.3.7
    {{0, nullptr}, "des-ede3-ofb", "DES-EDE3-OFB"},  // 16
    {{0, nullptr}, "des-ede3-cfb", "DES-EDE3-CFB"},  // 17
    {{9, kOid18}, "aes-128-ecb", "AES-128-ECB"},  // 18 2.16.840.1.101.3.4.1.1
    {{9, kOid19}, "aes-128-cbc", "AES-128-CBC"},  // 19 2.16.840.1.101.3.4.1.2
    {{9, kOid20}, "aes-128-ofb", "AES-128-OFB"},  // 20 2.16.840.1.101.3.4.1.3
    {{9, kOid21}, "aes-128-cfb", "AES-128-CFB"},  // 21 2.16.840.1.101.3.4.1.4
    {{9, kOid22}, "aes-192-ecb", "AES-192-ECB"},  // 22 2.16.840.1.101.3.4.1.21
    {{9, kOid23}, "aes-192-cbc", "AES-192-CBC"},  // 23 2.16.840.1.101.3.4.1.22
    {{9, kOid24}, "aes-192-ofb", "AES-192-OFB"},  // 24 2.16.840.1.101.3.4.1.23
    {{9, kOid25}, "aes-192-cfb", "AES-192-CFB"},  // 25 2.16.840.1.101.3.4.1.24
    {{9, kOid26}, "aes-256-ecb", "AES-256-ECB"},  // 26 2.16.840.1.101.3.4.1.41
    {{9, kOid27}, "aes-256-cbc", "AES-256-CBC"},  // 27 2.16.840.1.101.3.4.1.42
    {{9, kOid28}, "aes-256-ofb", "AES-256-OFB"},  // 28 2.16.840.1.101.3.4.1.43
    {{9, kOid29}, "aes-256-cfb", "AES-256-CFB"},  // 29 2.16.840.1.101.3.4.1.44
    {{0, nullptr}, "cid-kasumi-ecb", "CID-KASUMI-ECB"},  // 30
    {{0, nullptr}, "cid-kasumi-cbc", "CID-KASUMI-CBC"},  // 31
    {{0, nullptr}, "cid-kasumi-ofb", "CID-KASUMI-OFB"},  // 32
    {{0, nullptr}, "cid-kasumi-cfb", "CID-KASUMI-CFB"},  // 33
    {{9, kOid34}, "rsa", "RSA"},  // 34 1.2.840.113549.1.1.1
    {{7, kOid35}, "dsaEncryption", "DSA"},  // 35 1.2.840.10040.4.1
    {{7, kOid36}, "id-ecPublicKey", "ID-ECPUBLICKEY"},  // 36 1.2.840.10045.2.1
    {{9, kOid37}, "id-ecPublicKey", "ID-ECPUBLICKEY"},  // 37 1.2.156.11235.1.1.2.1
    {{7, kOid38}, "CID_DH", "CID_DH"},  // 38 1.2.840.10046.2.1
    {{7, kOid39}, "id-ecPublicKey", "ID-ECPUBLICKEY"},  // 39 1.2.840.10045.2.1
    {{8, kOid40}, "CID_MD5", "CID_MD5"},  // 40 1.2.840.113549.2.5
    {{5, kOid41}, "CID_SHA1", "CID_SHA1"},  // 41 1.3.14.3.2.26
    {{9, kOid42}, "CID_SHA224", "CID_SHA224"},  // 42 2.16.840.1.101.3.4.2.4
    {{9, kOid43}, "CID_SHA256", "CID_SHA256"},  // 43 2.16.840.1.101.3.4.2.1
    {{9, kOid44}, "CID_SHA384", "CID_SHA384"},  // 44 2.16.840.1.101.3.4.2.2
    {{9, kOid45}, "CID_SHA512", "CID_SHA512"},  // 45 2.16.840.1.101.3.4.2.3
    {{8, kOid46}, "CID_HMAC_MD5", "CID_HMAC_MD5"},  // 46 1.3.6.1.5.5.8.1.1
    {{8, kOid47}, "CID_HMAC_SHA1", "CID_HMAC_SHA1"},  // 47 1.2.840.113549.2.7
    {{8, kOid48}, "CID_HMAC_SHA224", "CID_HMAC_SHA224"},  // 48 1.2.840.113549.2.8
    {{8, kOid49}, "CID_HMAC_SHA256", "CID_HMAC_SHA256"},  // 49 1.2.840.113549.2.9
    {{8, kOid50}, "CID_HMAC_SHA384", "CID_HMAC_SHA384"},  // 50 1.2.840.113549.2.10
    {{8, kOid51}, "CID_HMAC_SHA512", "CID_HMAC_SHA512"},  // 51 1.2.840.113549.2.11
    {{9, kOid52}, "CID_MD5WITHRSA", "CID_MD5WITHRSA"},  // 52 1.2.840.113549.1.1.4
    {{9, kOid53}, "CID_SHA1WITHRSA", "CID_SHA1WITHRSA"},  // 53 1.2.840.113549.1.1.5
    {{5, kOid54}, "CID_SHA1WITHRSAOLD", "CID_SHA1WITHRSAOLD"},  // 54 1.3.14.3.2.29
    {{7, kOid55}, "CID_DSAWITHSHA1", "CID_DSAWITHSHA1"},  // 55 1.2.840.10040.4.3
    {{5, kOid56}, "CID_DSAWITHSHA1_2", "CID_DSAWITHSHA1_2"},  // 56 1.3.14.3.2.27
    {{7, kOid57}, "CID_ECDSAWITHSHA1", "CID_ECDSAWITHSHA1"},  // 57 1.2.840.10045.4.1
    {{8, kOid58}, "CID_ECDSAWITHSHA224", "CID_ECDSAWITHSHA224"},  // 58 1.2.840.10045.4.3.1
    {{8, kOid59}, "CID_ECDSAWITHSHA256", "CID_ECDSAWITHSHA256"},  // 59 1.2.840.10045.4.3.2
    {{8, kOid60}, "CID_ECDSAWITHSHA384", "CID_ECDSAWITHSHA384"},  // 60 1.2.840.10045.4.3.3
    {{8, kOid61}, "CID_ECDSAWITHSHA512", "CID_ECDSAWITHSHA512"},  // 61 1.2.840.10045.4.3.4
    {{8, kOid62}, "CID_ECDSA192WITHSHA256", "CID_ECDSA192WITHSHA256"},  // 62 1.2.156.11235.1.1.1
    {{9, kOid63}, "CID_SHA256WITHRSAENCRYPTION", "CID_SHA256WITHRSAENCRYPTION"},  // 63 1.2.840.113549.1.1.11
    {{9, kOid64}, "CID_SHA384WITHRSAENCRYPTION", "CID_SHA384WITHRSAENCRYPTION"},  // 64 1.2.840.113549.1.1.12
    {{9, kOid65}, "CID_SHA512WITHRSAENCRYPTION", "CID_SHA512WITHRSAENCRYPTION"},  // 65 1.2.840.113549.1.1.13
    {{9, kOid66}, "CID_KEYEXCHANGEALGORITHM", "CID_KEYEXCHANGEALGORITHM"},  // 66 2.16.840.1.101.2.1.1.22
    {{8, kOid67}, "CID_PKCS1", "CID_PKCS1"},  // 67 1.2.840.113549.1.1
    {{5, kOid68}, "CID_ANSI_X9_62", "CID_ANSI_X9_62"},  // 68 1.2.840.10045
    {{6, kOid69}, "CID_ECSIGTYPE", "CID_ECSIGTYPE"},  // 69 1.2.840.10045.4
    {{6, kOid70}, "CID_FIELDTYPE", "CID_FIELDTYPE"},  // 70 1.2.840.10045.1
    {{7, kOid71}, "CID_PRIME_FIELD", "CID_PRIME_FIELD"},  // 71 1.2.840.10045.1.1
    {{7, kOid72}, "CID_CHARACTERISTIC_TWO_FIELD", "CID_CHARACTERISTIC_TWO_FIELD"},  // 72 1.2.840.10045.1.2
    {{8, kOid73}, "CID_CHARACTERISTIC_TWO_BASIS", "CID_CHARACTERISTIC_TWO_BASIS"},  // 73 1.2.840.10045.1.2.3
    {{9, kOid74}, "CID_GNBASIS", "CID_GNBASIS"},  // 74 1.2.840.10045.1.2.3.1
    {{9, kOid75}, "CID_TPBASIS", "CID_TPBASIS"},  // 75 1.2.840.10045.1.2.3.2
    {{9, kOid76}, "CID_PPBASIS", "CID_PPBASIS"},  // 76 1.2.840.10045.1.2.3.3
    {{6, kOid77}, "CID_PUBLICKEYTYPE", "CID_PUBLICKEYTYPE"},  // 77 1.2.840.10045.2
    {{6, kOid78}, "CID_ELLIPTICCURVE", "CID_ELLIPTICCURVE"},  // 78 1.2.840.10045.3
    {{7, kOid79}, "CID_C_TWOCURVE", "CID_C_TWOCURVE"},  // 79 1.2.840.10045.3.0
    {{8, kOid80}, "CID_C2PNB163V1", "CID_C2PNB163V1"},  // 80 1.2.840.10045.3.0.1
    {{8, kOid81}, "CID_C2PNB163V2", "CID_C2PNB163V2"},  // 81 1.2.840.10045.3.0.2
    {{8, kOid82}, "CID_C2PNB163V3", "CID_C2PNB163V3"},  // 82 1.2.840.10045.3.0.3
    {{8, kOid83}, "CID_C2PNB176W1", "CID_C2PNB176W1"},  // 83 1.2.840.10045.3.0.4
    {{8, kOid84}, "CID_C2TNB191V1", "CID_C2TNB191V1"},  // 84 1.2.840.10045.3.0.5
    {{8, kOid85}, "CID_C2TNB191V2", "CID_C2TNB191V2"},  // 85 1.2.840.10045.3.0.6
    {{8, kOid86}, "CID_C2TNB191V3", "CID_C2TNB191V3"},  // 86 1.2.840.10045.3.0.7
    {{8, kOid87}, "CID_C2ONB191V4", "CID_C2ONB191V4"},  // 87 1.2.840.10045.3.0.8
    {{8, kOid88}, "CID_C2ONB191V5", "CID_C2ONB191V5"},  // 88 1.2.840.10045.3.0.9
    {{8, kOid89}, "CID_C2PNB208W1", "CID_C2PNB208W1"},  // 89 1.2.840.10045.3.0.10
    {{8, kOid90}, "CID_C2TNB239V1", "CID_C2TNB239V1"},  // 90 1.2.840.10045.3.0.11
    {{8, kOid91}, "CID_C2TNB239V2", "CID_C2TNB239V2"},  // 91 1.2.840.10045.3.0.12
    {{8, kOid92}, "CID_C2TNB239V3", "CID_C2TNB239V3"},  // 92 1.2.840.10045.3.0.13
    {{8, kOid93}, "CID_C2ONB239V4", "CID_C2ONB239V4"},  // 93 1.2.840.10045.3.0.14
    {{8, kOid94}, "CID_C2ONB239V5", "CID_C2ONB239V5"},  // 94 1.2.840.10045.3.0.15
    {{8, kOid95}, "CID_C2PNB272W1", "CID_C2PNB272W1"},  // 95 1.2.840.10045.3.0.16
    {{8, kOid96}, "CID_C2PNB304W1", "CID_C2PNB304W1"},  // 96 1.2.840.10045.3.0.17
    {{8, kOid97}, "CID_C2TNB359V1", "CID_C2TNB359V1"},  // 97 1.2.840.10045.3.0.18
    {{8, kOid98}, "CID_C2PNB368W1", "CID_C2PNB368W1"},  // 98 1.2.840.10045.3.0.19
    {{8, kOid99}, "CID_C2TNB431R1", "CID_C2TNB431R1"},  // 99 1.2.840.10045.3.0.20
    {{7, kOid100}, "CID_PRIMECURVE", "CID_PRIMECURVE"},  // 100 1.2.840.10045.3.1
    {{8, kOid101}, "CID_PRIME192V1", "CID_PRIME192V1"},  // 101 1.2.840.10045.3.1.1
    {{8, kOid102}, "CID_PRIME192V2", "CID_PRIME192V2"},  // 102 1.2.840.10045.3.1.2
    {{8, kOid103}, "CID_PRIME192V3", "CID_PRIME192V3"},  // 103 1.2.840.10045.3.1.3
    {{8, kOid104}, "CID_PRIME239V1", "CID_PRIME239V1"},  // 104 1.2.840.10045.3.1.4
    {{8, kOid105}, "CID_PRIME239V2", "CID_PRIME239V2"},  // 105 1.2.840.10045.3.1.5
    {{8, kOid106}, "CID_PRIME239V3", "CID_PRIME239V3"},  // 106 1.2.840.10045.3.1.6
    {{8, kOid107}, "CID_PRIME256V1", "CID_PRIME256V1"},  // 107 1.2.840.10045.3.1.7
    {{7, kOid108}, "CID_VERISIGN", "CID_VERISIGN"},  // 108 2.16.840.1.113733
    {{8, kOid109}, "CID_PKI", "CID_PKI"},  // 109 2.16.840.1.113733.1
    {{9, kOid110}, "CID_ATTRIBUTES", "CID_ATTRIBUTES"},  // 110 2.16.840.1.113733.1.9
    {{10, kOid111}, "CID_MESSAGETYPE", "CID_MESSAGETYPE"},  // 111 2.16.840.1.113733.1.9.2
    {{10, kOid112}, "CID_PKISTATUS", "CID_PKISTATUS"},  // 112 2.16.840.1.113733.1.9.3
    {{10, kOid113}, "CID_FAILINFO", "CID_FAILINFO"},  // 113 2.16.840.1.113733.1.9.4
    {{10, kOid114}, "CID_SENDERNONCE", "CID_SENDERNONCE"},  // 114 2.16.840.1.113733.1.9.5
    {{10, kOid115}, "CID_RECIPIENTNONCE", "CID_RECIPIENTNONCE"},  // 115 2.16.840.1.113733.1.9.6
    {{10, kOid116}, "CID_TRANSID", "CID_TRANSID"},  // 116 2.16.840.1.113733.1.9.7
    {{10, kOid117}, "CID_EXTENSIONREQ", "CID_EXTENSIONREQ"},  // 117 2.16.840.1.113733.1.9.8
    {{6, kOid118}, "CID_RSADSI", "CID_RSADSI"},  // 118 1.2.840.113549
    {{7, kOid119}, "CID_PKCS", "CID_PKCS"},  // 119 1.2.840.113549.1
    {{8, kOid120}, "CID_PKCS5", "CID_PKCS5"},  // 120 1.2.840.113549.1.5
    {{9, kOid121}, "CID_PBKDF2", "CID_PBKDF2"},  // 121 1.2.840.113549.1.5.12
    {{9, kOid122}, "CID_PBE_MD2WITHDESCBC", "CID_PBE_MD2WITHDESCBC"},  // 122 1.2.840.113549.1.5.1
    {{9, kOid123}, "CID_PBE_MD2WITHRC2CBC", "CID_PBE_MD2WITHRC2CBC"},  // 123 1.2.840.113549.1.5.4
    {{9, kOid124}, "CID_PBE_MD5WITHDESCBC", "CID_PBE_MD5WITHDESCBC"},  // 124 1.2.840.113549.1.5.3
    {{9, kOid125}, "CID_PBE_MD5WITHRC2CBC", "CID_PBE_MD5WITHRC2CBC"},  // 125 1.2.840.113549.1.5.6
    {{9, kOid126}, "CID_PBE_SHA1WITHDESCBC", "CID_PBE_SHA1WITHDESCBC"},  // 126 1.2.840.113549.1.5.10
    {{9, kOid127}, "CID_PBE_SHA1WITHRC2CBC", "CID_PBE_SHA1WITHRC2CBC"},  // 127 1.2.840.113549.1.5.11
    {{9, kOid128}, "CID_PBES2", "CID_PBES2"},  // 128 1.2.840.113549.1.5.13
    {{9, kOid129}, "CID_PBMAC1", "CID_PBMAC1"},  // 129 1.2.840.113549.1.5.14
    {{7, kOid130}, "CID_DIGESTALGORITHM", "CID_DIGESTALGORITHM"},  // 130 1.2.840.113549.2
    {{7, kOid131}, "CID_ENCRYPTIONALGORITHM", "CID_ENCRYPTIONALGORITHM"},  // 131 1.2.840.113549.3
    {{8, kOid132}, "CID_RC2CBC", "CID_RC2CBC"},  // 132 1.2.840.113549.3.2
    {{8, kOid133}, "CID_RC5_CBC_PAD", "CID_RC5_CBC_PAD"},  // 133 1.2.840.113549.3.9
    {{9, kOid134}, "CID_RSAES_OAEP", "CID_RSAES_OAEP"},  // 134 1.2.840.113549.1.1.7
    {{9, kOid135}, "CID_PKIX_OCSP_BASIC", "CID_PKIX_OCSP_BASIC"},  // 135 1.3.6.1.5.5.7.48.1.1
    {{9, kOid136}, "CID_PKIX_OCSP_NONCE", "CID_PKIX_OCSP_NONCE"},  // 136 1.3.6.1.5.5.7.48.1.2
    {{9, kOid137}, "CID_PKIX_OCSP_CRL", "CID_PKIX_OCSP_CRL"},  // 137 1.3.6.1.5.5.7.48.1.3
    {{9, kOid138}, "CID_PKIX_OCSP_RESPONSE", "CID_PKIX_OCSP_RESPONSE"},  // 138 1.3.6.1.5.5.7.48.1.4
    {{9, kOid139}, "CID_PKIX_OCSP_NOCHECK", "CID_PKIX_OCSP_NOCHECK"},  // 139 1.3.6.1.5.5.7.48.1.5
    {{9, kOid140}, "CID_PKIX_OCSP_ARCHIVE_CUTOFF", "CID_PKIX_OCSP_ARCHIVE_CUTOFF"},  // 140 1.3.6.1.5.5.7.48.1.6
    {{9, kOid141}, "CID_PKIX_OCSP_SERVICE_LOCATOR", "CID_PKIX_OCSP_SERVICE_LOCATOR"},  // 141 1.3.6.1.5.5.7.48.1.7
    {{9, kOid142}, "CID_CHALLENGE_PWD_ATTR", "CID_CHALLENGE_PWD_ATTR"},  // 142 1.2.840.113549.1.9.7
    {{9, kOid143}, "CID_EXTENSIONREQUEST", "CID_EXTENSIONREQUEST"},  // 143 1.2.840.113549.1.9.14
    {{6, kOid144}, "CID_PKIX", "CID_PKIX"},  // 144 1.3.6.1.5.5.7
    {{7, kOid145}, "CID_PE", "CID_PE"},  // 145 1.3.6.1.5.5.7.1
    {{7, kOid146}, "CID_QT", "CID_QT"},  // 146 1.3.6.1.5.5.7.2
    {{7, kOid147}, "CID_KP", "CID_KP"},  // 147 1.3.6.1.5.5.7.3
    {{7, kOid148}, "CID_AD", "CID_AD"},  // 148 1.3.6.1.5.5.7.48
    {{8, kOid149}, "CID_QT_CPS", "CID_QT_CPS"},  // 149 1.3.6.1.5.5.7.2.1
    {{8, kOid150}, "CID_QT_UNOTICE", "CID_QT_UNOTICE"},  // 150 1.3.6.1.5.5.7.2.2
    {{8, kOid151}, "CID_AD_OCSP", "CID_AD_OCSP"},  // 151 1.3.6.1.5.5.7.48.1
    {{8, kOid152}, "CID_AD_CAISSUERS", "CID_AD_CAISSUERS"},  // 152 1.3.6.1.5.5.7.48.2
    {{8, kOid153}, "CID_AD_TIMESTAMPING", "CID_AD_TIMESTAMPING"},  // 153 1.3.6.1.5.5.7.48.3
    {{8, kOid154}, "CID_AD_CAREPOSITORY", "CID_AD_CAREPOSITORY"},  // 154 1.3.6.1.5.5.7.48.5
    {{2, kOid155}, "CID_AT", "CID_AT"},  // 155 2.5.4
    {{3, kOid156}, "CID_AT_NAME", "CID_AT_NAME"},  // 156 2.5.4.41
    {{3, kOid157}, "CID_AT_SURNAME", "CID_AT_SURNAME"},  // 157 2.5.4.4
    {{3, kOid158}, "CID_AT_GIVENNAME", "CID_AT_GIVENNAME"},  // 158 2.5.4.42
    {{3, kOid159}, "CID_AT_INITIALS", "CID_AT_INITIALS"},  // 159 2.5.4.43
    {{3, kOid160}, "CID_AT_GENERATIONQUALIFIER", "CID_AT_GENERATIONQUALIFIER"},  // 160 2.5.4.44
    {{3, kOid161}, "CID_AT_COMMONNAME", "CID_AT_COMMONNAME"},  // 161 2.5.4.3
    {{3, kOid162}, "CID_AT_LOCALITYNAME", "CID_AT_LOCALITYNAME"},  // 162 2.5.4.7
    {{3, kOid163}, "CID_AT_STATEORPROVINCENAME", "CID_AT_STATEORPROVINCENAME"},  // 163 2.5.4.8
    {{3, kOid164}, "CID_AT_ORGANIZATIONNAME", "CID_AT_ORGANIZATIONNAME"},  // 164 2.5.4.10
    {{3, kOid165}, "CID_AT_ORGANIZATIONALUNITNAME", "CID_AT_ORGANIZATIONALUNITNAME"},  // 165 2.5.4.11
    {{3, kOid166}, "CID_AT_TITLE", "CID_AT_TITLE"},  // 166 2.5.4.12
    {{3, kOid167}, "CID_AT_DNQUALIFIER", "CID_AT_DNQUALIFIER"},  // 167 2.5.4.46
    {{3, kOid168}, "CID_AT_COUNTRYNAME", "CID_AT_COUNTRYNAME"},  // 168 2.5.4.6
    {{3, kOid169}, "CID_AT_SERIALNUMBER", "CID_AT_SERIALNUMBER"},  // 169 2.5.4.5
    {{3, kOid170}, "CID_AT_PSEUDONYM", "CID_AT_PSEUDONYM"},  // 170 2.5.4.65
    {{10, kOid171}, "CID_DOMAINCOMPONENT", "CID_DOMAINCOMPONENT"},  // 171 0.9.2342.19200300.100.1.25
    {{9, kOid172}, "CID_EMAILADDRESS", "CID_EMAILADDRESS"},  // 172 1.2.840.113549.1.9.1
    {{2, kOid173}, "CID_CE", "CID_CE"},  // 173 2.5.29
    {{3, kOid174}, "CID_CE_AUTHORITYKEYIDENTIFIER", "CID_CE_AUTHORITYKEYIDENTIFIER"},  // 174 2.5.29.35
    {{3, kOid175}, "CID_CE_SUBJECTKEYIDENTIFIER", "CID_CE_SUBJECTKEYIDENTIFIER"},  // 175 2.5.29.14
    {{3, kOid176}, "CID_CE_KEYUSAGE", "CID_CE_KEYUSAGE"},  // 176 2.5.29.15
    {{3, kOid177}, "CID_CE_PRIVATEKEYUSAGEPERIOD", "CID_CE_PRIVATEKEYUSAGEPERIOD"},  // 177 2.5.29.16
    {{3, kOid178}, "CID_CE_CERTIFICATEPOLICIES", "CID_CE_CERTIFICATEPOLICIES"},  // 178 2.5.29.32
    {{4, kOid179}, "CID_ANYPOLICY", "CID_ANYPOLICY"},  // 179 2.5.29.32.0
    {{3, kOid180}, "CID_CE_POLICYMAPPINGS", "CID_CE_POLICYMAPPINGS"},  // 180 2.5.29.33
    {{3, kOid181}, "CID_CE_SUBJECTALTNAME", "CID_CE_SUBJECTALTNAME"},  // 181 2.5.29.17
    {{3, kOid182}, "CID_CE_ISSUERALTNAME", "CID_CE_ISSUERALTNAME"},  // 182 2.5.29.18
    {{3, kOid183}, "CID_CE_SUBJECTDIRECTORYATTRIBUTES", "CID_CE_SUBJECTDIRECTORYATTRIBUTES"},  // 183 2.5.29.9
    {{3, kOid184}, "CID_CE_BASICCONSTRAINTS", "CID_CE_BASICCONSTRAINTS"},  // 184 2.5.29.19
    {{3, kOid185}, "CID_CE_NAMECONSTRAINTS", "CID_CE_NAMECONSTRAINTS"},  // 185 2.5.29.30
    {{3, kOid186}, "CID_CE_POLICYCONSTRAINTS", "CID_CE_POLICYCONSTRAINTS"},  // 186 2.5.29.36
    {{3, kOid187}, "CID_CE_CRLDISTRIBUTIONPOINTS", "CID_CE_CRLDISTRIBUTIONPOINTS"},  // 187 2.5.29.31
    {{3, kOid188}, "CID_CE_EXTKEYUSAGE", "CID_CE_EXTKEYUSAGE"},  // 188 2.5.29.37
    {{4, kOid189}, "CID_ANYEXTENDEDKEYUSAGE", "CID_ANYEXTENDEDKEYUSAGE"},  // 189 2.5.29.37.0
    {{8, kOid190}, "CID_KP_SERVERAUTH", "CID_KP_SERVERAUTH"},  // 190 1.3.6.1.5.5.7.3.1
    {{8, kOid191}, "CID_KP_CLIENTAUTH", "CID_KP_CLIENTAUTH"},  // 191 1.3.6.1.5.5.7.3.2
    {{8, kOid192}, "CID_KP_CODESIGNING", "CID_KP_CODESIGNING"},  // 192 1.3.6.1.5.5.7.3.3
    {{8, kOid193}, "CID_KP_EMAILPROTECTION", "CID_KP_EMAILPROTECTION"},  // 193 1.3.6.1.5.5.7.3.4
    {{8, kOid194}, "CID_KP_TIMESTAMPING", "CID_KP_TIMESTAMPING"},  // 194 1.3.6.1.5.5.7.3.8
    {{8, kOid195}, "CID_KP_OCSPSIGNING", "CID_KP_OCSPSIGNING"},  // 195 1.3.6.1.5.5.7.3.9
    {{8, kOid196}, "CID_KP_IPSECIKE", "CID_KP_IPSECIKE"},  // 196 1.3.6.1.5.5.7.3.17
    {{3, kOid197}, "CID_CE_INHIBITANYPOLICY", "CID_CE_INHIBITANYPOLICY"},  // 197 2.5.29.54
    {{3, kOid198}, "CID_CE_FRESHESTCRL", "CID_CE_FRESHESTCRL"},  // 198 2.5.29.46
    {{8, kOid199}, "CID_PE_AUTHORITYINFOACCESS", "CID_PE_AUTHORITYINFOACCESS"},  // 199 1.3.6.1.5.5.7.1.1
    {{8, kOid200}, "CID_PE_SUBJECTINFOACCESS", "CID_PE_SUBJECTINFOACCESS"},  // 200 1.3.6.1.5.5.7.1.11
    {{3, kOid201}, "CID_CE_CRLNUMBER", "CID_CE_CRLNUMBER"},  // 201 2.5.29.20
    {{3, kOid202}, "CID_CE_ISSUINGDISTRIBUTIONPOINT", "CID_CE_ISSUINGDISTRIBUTIONPOINT"},  // 202 2.5.29.28
    {{3, kOid203}, "CID_CE_DELTACRLINDICATOR", "CID_CE_DELTACRLINDICATOR"},  // 203 2.5.29.27
    {{3, kOid204}, "CID_CE_CRLREASONS", "CID_CE_CRLREASONS"},  // 204 2.5.29.21
    {{3, kOid205}, "CID_CE_CERTIFICATEISSUER", "CID_CE_CERTIFICATEISSUER"},  // 205 2.5.29.29
    {{3, kOid206}, "CID_CE_HOLDINSTRUCTIONCODE", "CID_CE_HOLDINSTRUCTIONCODE"},  // 206 2.5.29.23
    {{6, kOid207}, "CID_HOLDINSTRUCTION", "CID_HOLDINSTRUCTION"},  // 207 1.2.840.10040.2
    {{7, kOid208}, "CID_HOLDINSTRUCTION_NONE", "CID_HOLDINSTRUCTION_NONE"},  // 208 1.2.840.10040.2.1
    {{7, kOid209}, "CID_HOLDINSTRUCTION_CALLISSUER", "CID_HOLDINSTRUCTION_CALLISSUER"},  // 209 1.2.840.10040.2.2
    {{7, kOid210}, "CID_HOLDINSTRUCTION_REJECT", "CID_HOLDINSTRUCTION_REJECT"},  // 210 1.2.840.10040.2.3
    {{3, kOid211}, "CID_CE_INVALIDITYDATE", "CID_CE_INVALIDITYDATE"},  // 211 2.5.29.24
    {{8, kOid212}, "CID_PDA_DATEOFBIRTH", "CID_PDA_DATEOFBIRTH"},  // 212 1.3.6.1.5.5.7.9.1
    {{8, kOid213}, "CID_PDA_PLACEOFBIRTH", "CID_PDA_PLACEOFBIRTH"},  // 213 1.3.6.1.5.5.7.9.2
    {{8, kOid214}, "CID_PDA_GENDER", "CID_PDA_GENDER"},  // 214 1.3.6.1.5.5.7.9.3
    {{8, kOid215}, "CID_PDA_COUNTRYOFCITIZENSHIP", "CID_PDA_COUNTRYOFCITIZENSHIP"},  // 215 1.3.6.1.5.5.7.9.4
    {{8, kOid216}, "CID_PDA_COUNTRYOFRESIDENCE", "CID_PDA_COUNTRYOFRESIDENCE"},  // 216 1.3.6.1.5.5.7.9.5
    {{7, kOid217}, "CID_PDA", "CID_PDA"},  // 217 1.3.6.1.5.5.7.9
    {{8, kOid218}, "CID_ON_PERMANENTIDENTIFIER", "CID_ON_PERMANENTIDENTIFIER"},  // 218 1.3.6.1.5.5.7.8.3
    {{7, kOid219}, "CID_ON", "CID_ON"},  // 219 1.3.6.1.5.5.7.8
    {{4, kOid220}, "CID_CE_DOMAININFO", "CID_CE_DOMAININFO"},  // 220 2.23.43.3.1
    {{9, kOid221}, "CID_PASSWORDBASEDMAC", "CID_PASSWORDBASEDMAC"},  // 221 1.2.840.113533.7.66.13
    {{9, kOid222}, "CID_DHBASEDMAC", "CID_DHBASEDMAC"},  // 222 1.2.840.113533.7.66.30
    {{7, kOid223}, "CID_IT", "CID_IT"},  // 223 1.3.6.1.5.5.7.4
    {{8, kOid224}, "CID_CAPROTENCCERT", "CID_CAPROTENCCERT"},  // 224 1.3.6.1.5.5.7.4.1
    {{8, kOid225}, "CID_SIGNKEYPAIRTYPES", "CID_SIGNKEYPAIRTYPES"},  // 225 1.3.6.1.5.5.7.4.2
    {{8, kOid226}, "CID_ENCKEYPAIRTYPES", "CID_ENCKEYPAIRTYPES"},  // 226 1.3.6.1.5.5.7.4.3
    {{8, kOid227}, "CID_PREFERREDSYMMALG", "CID_PREFERREDSYMMALG"},  // 227 1.3.6.1.5.5.7.4.4
    {{8, kOid228}, "CID_CAKEYUPDATEINFO", "CID_CAKEYUPDATEINFO"},  // 228 1.3.6.1.5.5.7.4.5
    {{8, kOid229}, "CID_CURRENTCRL", "CID_CURRENTCRL"},  // 229 1.3.6.1.5.5.7.4.6
    {{8, kOid230}, "CID_CONFIRMWAITTIME", "CID_CONFIRMWAITTIME"},  // 230 1.3.6.1.5.5.7.4.14
    {{7, kOid231}, "CID_PKIP", "CID_PKIP"},  // 231 1.3.6.1.5.5.7.5
    {{8, kOid232}, "CID_REGCTRL", "CID_REGCTRL"},  // 232 1.3.6.1.5.5.7.5.1
    {{9, kOid233}, "CID_REGCTRL_REGTOKEN", "CID_REGCTRL_REGTOKEN"},  // 233 1.3.6.1.5.5.7.5.1.1
    {{9, kOid234}, "CID_REGCTRL_AUTHENTICATOR", "CID_REGCTRL_AUTHENTICATOR"},  // 234 1.3.6.1.5.5.7.5.1.2
    {{9, kOid235}, "CID_REGCTRL_PKIPUBLICATIONINFO", "CID_REGCTRL_PKIPUBLICATIONINFO"},  // 235 1.3.6.1.5.5.7.5.1.3
    {{9, kOid236}, "CID_REGCTRL_PKIARCHIVEOPTIONS", "CID_REGCTRL_PKIARCHIVEOPTIONS"},  // 236 1.3.6.1.5.5.7.5.1.4
    {{9, kOid237}, "CID_REGCTRL_OLDCERTID", "CID_REGCTRL_OLDCERTID"},  // 237 1.3.6.1.5.5.7.5.1.5
    {{9, kOid238}, "CID_REGCTRL_PROTOCOLENCRKEY", "CID_REGCTRL_PROTOCOLENCRKEY"},  // 238 1.3.6.1.5.5.7.5.1.6
    {{8, kOid239}, "CID_REGINFO", "CID_REGINFO"},  // 239 1.3.6.1.5.5.7.5.2
    {{9, kOid240}, "CID_REGINFO_UTF8PAIRS", "CID_REGINFO_UTF8PAIRS"},  // 240 1.3.6.1.5.5.7.5.2.1
    {{9, kOid241}, "CID_REGINFO_CERTREQ", "CID_REGINFO_CERTREQ"},  // 241 1.3.6.1.5.5.7.5.2.2
    {{8, kOid242}, "CID_PKCS12", "CID_PKCS12"},  // 242 1.2.840.113549.1.12
    {{9, kOid243}, "CID_PKCS12PBEIDS", "CID_PKCS12PBEIDS"},  // 243 1.2.840.113549.1.12.1
    {{10, kOid244}, "CID_PBE_SHAWITH128BITRC4", "CID_PBE_SHAWITH128BITRC4"},  // 244 1.2.840.113549.1.12.1.1
    {{10, kOid245}, "CID_PBE_SHAWITH40BITRC4", "CID_PBE_SHAWITH40BITRC4"},  // 245 1.2.840.113549.1.12.1.2
    {{10, kOid246}, "CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC", "CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC"},  // 246 1.2.840.113549.1.12.1.3
    {{10, kOid247}, "CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC", "CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC"},  // 247 1.2.840.113549.1.12.1.4
    {{10, kOid248}, "CID_PBE_SHAWITH128BIT_RC2CBC", "CID_PBE_SHAWITH128BIT_RC2CBC"},  // 248 1.2.840.113549.1.12.1.5
    {{10, kOid249}, "CID_PBE_SHAWITH40BIT_RC2CBC", "CID_PBE_SHAWITH40BIT_RC2CBC"},  // 249 1.2.840.113549.1.12.1.6
    {{10, kOid250}, "CID_BAGTYPES", "CID_BAGTYPES"},  // 250 1.2.840.113549.1.12.10.1
    {{11, kOid251}, "CID_KEYBAG", "CID_KEYBAG"},  // 251 1.2.840.113549.1.12.10.1.1
    {{11, kOid252}, "CID_PKCS8SHROUDEDKEYBAG", "CID_PKCS8SHROUDEDKEYBAG"},  // 252 1.2.840.113549.1.12.10.1.2
    {{11, kOid253}, "CID_CERTBAG", "CID_CERTBAG"},  // 253 1.2.840.113549.1.12.10.1.3
    {{11, kOid254}, "CID_CRLBAG", "CID_CRLBAG"},  // 254 1.2.840.113549.1.12.10.1.4
    {{11, kOid255}, "CID_SECRETBAG", "CID_SECRETBAG"},  // 255 1.2.840.113549.1.12.10.1.5
    {{11, kOid256}, "CID_SAFECONTENTSBAG", "CID_SAFECONTENTSBAG"},  // 256 1.2.840.113549.1.12.10.1.6
    {{10, kOid257}, "CID_X509CERTIFICATE", "CID_X509CERTIFICATE"},  // 257 1.2.840.113549.1.9.22.1
    {{10, kOid258}, "CID_SDSICERTIFICATE", "CID_SDSICERTIFICATE"},  // 258 1.2.840.113549.1.9.22.2
    {{9, kOid259}, "CID_FRIENDLYNAME", "CID_FRIENDLYNAME"},  // 259 1.2.840.113549.1.9.20
    {{9, kOid260}, "CID_LOCALKEYID", "CID_LOCALKEYID"},  // 260 1.2.840.113549.1.9.21
    {{3, kOid261}, "CID_CERTIFICATEREVOCATIONLIST", "CID_CERTIFICATEREVOCATIONLIST"},  // 261 2.5.4.39
    {{8, kOid262}, "CID_PKCS7", "CID_PKCS7"},  // 262 1.2.840.113549.1.7
    {{9, kOid263}, "CID_PKCS7_SIMPLEDATA", "CID_PKCS7_SIMPLEDATA"},  // 263 1.2.840.113549.1.7.1
    {{9, kOid264}, "CID_PKCS7_SIGNEDDATA", "CID_PKCS7_SIGNEDDATA"},  // 264 1.2.840.113549.1.7.2
    {{9, kOid265}, "CID_PKCS7_ENVELOPEDDATA", "CID_PKCS7_ENVELOPEDDATA"},  // 265 1.2.840.113549.1.7.3
    {{9, kOid266}, "CID_PKCS7_SIGNED_ENVELOPEDDATA", "CID_PKCS7_SIGNED_ENVELOPEDDATA"},  // 266 1.2.840.113549.1.7.4
    {{9, kOid267}, "CID_PKCS7_DIGESTEDDATA", "CID_PKCS7_DIGESTEDDATA"},  // 267 1.2.840.113549.1.7.5
    {{9, kOid268}, "CID_PKCS7_ENCRYPTEDDATA", "CID_PKCS7_ENCRYPTEDDATA"},  // 268 1.2.840.113549.1.7.6
    {{8, kOid269}, "CID_PKCS9", "CID_PKCS9"},  // 269 1.2.840.113549.1.9
    {{9, kOid270}, "CID_PKCS9_AT_CONTENTTYPE", "CID_PKCS9_AT_CONTENTTYPE"},  // 270 1.2.840.113549.1.9.3
    {{9, kOid271}, "CID_PKCS9_AT_MESSAGEDIGEST", "CID_PKCS9_AT_MESSAGEDIGEST"},  // 271 1.2.840.113549.1.9.4
    {{9, kOid272}, "CID_PKCS9_AT_SIGNINGTIME", "CID_PKCS9_AT_SIGNINGTIME"},  // 272 1.2.840.113549.1.9.5
    {{9, kOid273}, "CID_PKCS9_AT_COUNTERSIGNATURE", "CID_PKCS9_AT_COUNTERSIGNATURE"},  // 273 1.2.840.113549.1.9.6
    {{10, kOid274}, "CID_PKCS9_AT_RANDOMNONCE", "CID_PKCS9_AT_RANDOMNONCE"},  // 274 1.2.840.113549.1.9.25.3
    {{10, kOid275}, "CID_PKCS9_AT_SEQUENCENUMBER", "CID_PKCS9_AT_SEQUENCENUMBER"},  // 275 1.2.840.113549.1.9.25.4
    {{0, nullptr}, "CID_MD4", "CID_MD4"},  // 276
    {{0, nullptr}, "CID_HMAC_MD4", "CID_HMAC_MD4"},  // 277
    {{0, nullptr}, "CID_CMAC_AES", "CID_CMAC_AES"},  // 278
    {{0, nullptr}, "CID_CMAC_TDES", "CID_CMAC_TDES"},  // 279
    {{0, nullptr}, "CID_RNG_HW", "CID_RNG_HW"},  // 280
    {{0, nullptr}, "CID_RNG_SW", "CID_RNG_SW"},  // 281
    {{0, nullptr}, "CID_XCBC_AES", "CID_XCBC_AES"},  // 282
    {{0, nullptr}, "cid-rc2-ecb", "CID-RC2-ECB"},  // 283
    {{0, nullptr}, "cid-rc2-cbc", "CID-RC2-CBC"},  // 284
    {{0, nullptr}, "cid-rc2-ofb", "CID-RC2-OFB"},  // 285
    {{0, nullptr}, "cid-rc2-cfb", "CID-RC2-CFB"},  // 286
    {{0, nullptr}, "CID_MD5_SHA1", "CID_MD5_SHA1"},  // 287
    {{5, kOid288}, "CID_SECP384R1", "CID_SECP384R1"},  // 288 1.3.132.0.34
    {{5, kOid289}, "CID_SECP521R1", "CID_SECP521R1"},  // 289 1.3.132.0.35
    {{8, kOid290}, "CID_SM3", "CID_SM3"},  // 290 1.2.156.10197.1.401
    {{0, nullptr}, "CID_HMAC_SM3", "CID_HMAC_SM3"},  // 291
    {{8, kOid292}, "CID_SM2DSAWITHSM3", "CID_SM2DSAWITHSM3"},  // 292 1.2.156.10197.1.501
    {{8, kOid293}, "CID_SM2DSAWITHSHA1", "CID_SM2DSAWITHSHA1"},  // 293 1.2.156.10197.1.502
    {{8, kOid294}, "CID_SM2DSAWITHSHA256", "CID_SM2DSAWITHSHA256"},  // 294 1.2.156.10197.1.503
    {{8, kOid295}, "CID_SM2PRIME256", "CID_SM2PRIME256"},  // 295 1.2.156.10197.1.301
    {{9, kOid296}, "CID_SM2DSA", "CID_SM2DSA"},  // 296 1.2.156.10197.1.301.1
    {{9, kOid297}, "CID_SM2KEP", "CID_SM2KEP"},  // 297 1.2.156.10197.1.301.2
    {{9, kOid298}, "CID_SM2PKEA", "CID_SM2PKEA"},  // 298 1.2.156.10197.1.301.3
    {{0, nullptr}, "CID_AES128_GCM", "CID_AES128_GCM"},  // 299
    {{0, nullptr}, "CID_AES192_GCM", "CID_AES192_GCM"},  // 300
    {{0, nullptr}, "CID_AES256_GCM", "CID_AES256_GCM"},  // 301
    {{0, nullptr}, "CID_AES128_CTR", "CID_AES128_CTR"},  // 302
    {{0, nullptr}, "CID_AES192_CTR", "CID_AES192_CTR"},  // 303
    {{0, nullptr}, "CID_AES256_CTR", "CID_AES256_CTR"},  // 304
    {{9, kOid305}, "CID_UNSTRUCTURED_NAME", "CID_UNSTRUCTURED_NAME"},  // 305 1.2.840.113549.1.9.2
    {{9, kOid306}, "CID_UNSTRUCTURED_ADDRESS", "CID_UNSTRUCTURED_ADDRESS"},  // 306 1.2.840.113549.1.9.8
    {{0, nullptr}, "CID_BF_ECB", "CID_BF_ECB"},  // 307
    {{0, nullptr}, "CID_BF_CBC", "CID_BF_CBC"},  // 308
    {{0, nullptr}, "CID_BF_CFB", "CID_BF_CFB"},  // 309
    {{0, nullptr}, "CID_BF_OFB", "CID_BF_OFB"},  // 310
    {{0, nullptr}, "CID_AES128_CCM", "CID_AES128_CCM"},  // 311
    {{0, nullptr}, "CID_AES192_CCM", "CID_AES192_CCM"},  // 312
    {{0, nullptr}, "CID_AES256_CCM", "CID_AES256_CCM"},  // 313
    {{3, kOid314}, "CID_AT_STREETADDRESS", "CID_AT_STREETADDRESS"},  // 314 2.5.4.9
    {{3, kOid315}, "CID_AT_BUSINESSCATEGORY", "CID_AT_BUSINESSCATEGORY"},  // 315 2.5.4.15
    {{3, kOid316}, "CID_AT_POSTALCODE", "CID_AT_POSTALCODE"},  // 316 2.5.4.17
    {{11, kOid317}, "CID_JD_LOCALITYNAME", "CID_JD_LOCALITYNAME"},  // 317 1.3.6.1.4.1.311.60.2.1.1
    {{11, kOid318}, "CID_JD_STATEORPROVINCENAME", "CID_JD_STATEORPROVINCENAME"},  // 318 1.3.6.1.4.1.311.60.2.1.2
    {{11, kOid319}, "CID_JD_COUNTRYNAME", "CID_JD_COUNTRYNAME"},  // 319 1.3.6.1.4.1.311.60.2.1.3
    {{8, kOid320}, "CID_HMAC_SHA1_DIGEST", "CID_HMAC_SHA1_DIGEST"},  // 320 1.3.6.1.5.5.8.1.2
    {{9, kOid321}, "CID_DSAWITHSHA224", "CID_DSAWITHSHA224"},  // 321 2.16.840.1.101.3.4.3.1
    {{9, kOid322}, "CID_DSAWITHSHA256", "CID_DSAWITHSHA256"},  // 322 2.16.840.1.101.3.4.3.2
};

// Guards the table index for the three functions that take a CID. It accepts 0 and the rows
// without an object identifier, because it checks that the row exists and not that the row holds
// anything useful.
bool validCid(SEC_CID cid) {
    // CID_COUNT is the number of rows, so the highest index allowed is CID_COUNT - 1. Using > in
    // place of >= would let the index reach one element past the end.
    if (cid >= CID_COUNT) {
        // Because __FILE__ and __LINE__ expand here, the report names this place whichever of
        // SEC_getOID, SEC_getLongOIDName or SEC_getShortOIDName was called. To find the caller at
        // fault, look beyond the reported position.
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_CID, 0, 0);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Finds a CID by walking the table from the start and comparing octets, so the cost grows with the
// position of the match and an unknown identifier costs a full pass. The caller passes the
// contents octets alone: with the DER tag and length in front, five octets would become seven and
// would match no row with the intended meaning. Failure is shown by the return value, and nothing
// is reported.
SEC_CID SEC_getCID(const SEC_AsnOid_S* oid) {
    // The structure is tested before its data pointer because || stops at the first true operand;
    // in the other order a null oid would be dereferenced.
    if (oid == nullptr || oid->pucData == nullptr) {
        return CID_UNKNOWN;
    }
    // Counting upwards makes the lowest CID win when rows share octets, as rows 36 and 39 do. Row
    // 0 is visited as well, but its length of 0 keeps it from matching.
    for (SEC_CID cid = 0; cid < CID_COUNT; ++cid) {
        // A reference, so the row is read in place and not copied on each turn of the loop.
        const SEC_AsnOid_S& row = g_astOIDTable[cid].oid;
        // The order of the tests matters. The first skips rows without an object identifier, so
        // that an empty request can't match one of them and null data never reaches tamsec_memcmp.
        // The second ensures that both buffers hold as many octets as are compared. For 2B 0E 03
        // 02 1A, rows 2 to 5 have the right length but differ in the last octet, rows 6 to 40 fail
        // on length, and row 41 matches.
        if (row.uiLength != 0 && row.uiLength == oid->uiLength &&
            tamsec_memcmp(row.pucData, oid->pucData, oid->uiLength) == 0) {
            return cid;
        }
    }
    // Reached when no row has the same length and octets, which includes a request of length 0.
    // The caller can't tell this from a null argument, as both give CID_UNKNOWN.
    return CID_UNKNOWN;
}

// Goes from a CID to its object identifier by direct index, without a search. The result points
// into the constant table, so it stays valid for the whole run, and the caller must neither free
// it nor write through it. The octets are not followed by a terminator and have to be read with
// uiLength.
const SEC_AsnOid_S* SEC_getOID(SEC_CID cid) {
    // validCid has to come first, since || evaluates the table access only once the index is known
    // to be in range. The length test then turns rows such as 6 or 299 into a null result, so that
    // a caller never receives a structure with null data.
    if (!validCid(cid) || g_astOIDTable[cid].oid.uiLength == 0) {
        // Null has two causes here. A CID out of range has already been reported through validCid,
        // while a valid CID without an object identifier, CID 0 among them, returns null with no
        // report. Callers have to check for null even when they pass a known CID.
        return nullptr;
    }
    return &g_astOIDTable[cid].oid;
}

// Works for rows that have no object identifier as well: CID 299 gives "CID_AES128_GCM" here
// although SEC_getOID returns null for it. CID 0 gives the text "CID_UNKNOWN" and not null.
const char* SEC_getLongOIDName(SEC_CID cid) {
    // The conditional evaluates just one branch, so the table is not touched when the CID is out
    // of range. The string returned is a literal, which the caller must not free or change.
    return validCid(cid) ? g_astOIDTable[cid].longName : nullptr;
}

// Same range check, error report and ownership as SEC_getLongOIDName, but reading the other
// column. For CID 35 the two give "DSA" and "dsaEncryption", so text from one should go back
// through the look-up for that same column.
const char* SEC_getShortOIDName(SEC_CID cid) {
    return validCid(cid) ? g_astOIDTable[cid].shortName : nullptr;
}

// Searches the long names alone, one string comparison per row until a match. Names are not
// unique: "id-ecPublicKey" stands in rows 36, 37 and 39, and this returns 36. Where the exact row
// matters, SEC_getCID can at least separate 37 from the other two by its octets.
SEC_CID SEC_getCIDFromLongOIDName(const char* text) {
    // Tested here because text goes to tamsec_strcmp unchecked in the loop. Unlike an invalid CID,
    // a null name is not reported.
    if (text == nullptr) {
        return CID_UNKNOWN;
    }
    // Starts at 1, unlike the loop in SEC_getCID, because row 0 has a real name that could match.
    // Passing "CID_UNKNOWN" therefore runs through the table and ends at the final return, with
    // the same CID_UNKNOWN as any name that isn't listed.
    for (SEC_CID cid = 1; cid < CID_COUNT; ++cid) {
        // A result of 0 means equal, so the test must compare with 0 and not use the result as a
        // truth value. The whole name has to match; a leading part such as "aes-128" finds
        // nothing.
        if (tamsec_strcmp(g_astOIDTable[cid].longName, text) == 0) {
            return cid;
        }
    }
    return CID_UNKNOWN;
}

// The twin of SEC_getCIDFromLongOIDName over the short column. "DSA" gives 35 here, but the long
// look-up has no such entry, as row 35 has "dsaEncryption" there. For rows with the same string in
// both columns, such as CID_SHA256, either function gives the same CID.
SEC_CID SEC_getCIDFromShortOIDName(const char* text) {
    if (text == nullptr) {
        return CID_UNKNOWN;
    }
    // Must keep counting upwards from 1: the short name "ID-ECPUBLICKEY" also occurs in rows 36,
    // 37 and 39, and the first of them is the answer, in step with the long-name look-up.
    for (SEC_CID cid = 1; cid < CID_COUNT; ++cid) {
        if (tamsec_strcmp(g_astOIDTable[cid].shortName, text) == 0) {
            return cid;
        }
    }
    // An unlisted name ends here after a full pass, with the same value as a null argument.
    // Callers must test for CID_UNKNOWN before using the result, because it is itself a valid
    // index: SEC_getShortOIDName would accept it and return the name of row 0.
    return CID_UNKNOWN;
}

}  // extern "C"
