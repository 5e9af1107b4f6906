#ifndef TAMSEC_SEC_OBJMODEL_H
#define TAMSEC_SEC_OBJMODEL_H
/*
 * The crypto library's object model: an object's first word points to its class's constant method table, whose
 * slot 0 points to the parent class's table (Object_isKindOf__ walks that chain) and slot 1 is the destructor.
 */
#include <stdint.h>

#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The root class: {no parent, abstract destructor}. */
TAMSEC_CRYPTO_API extern const void* const CP_ObjectVTABLE[2];

#ifdef __cplusplus
}
#endif

#endif
