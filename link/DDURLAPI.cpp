/*
 * Appends a fixed path to the base address, which ends in a slash.
 */
#include "link/DDURLAPI.h"

std::string DDURLAPI::urlGetSpalshConfig() { return std::string(kConfigBaseUrl) + "v1/app/config"; }
