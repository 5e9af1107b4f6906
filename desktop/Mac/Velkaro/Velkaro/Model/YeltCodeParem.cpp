/*
 * Overwrites the projection code before the string's own destructor frees it.
 */
#include "Model/YeltCodeParem.h"

#include "Model/SecureText.h"

YeltCodeParem::~YeltCodeParem() { VKWipeText(projectionCode); }
