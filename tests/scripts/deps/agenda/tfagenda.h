/*
 * Declares an empty Agenda type that depends on the core header.
 */
#pragma once
#include "core/base.h"
struct Agenda {};
