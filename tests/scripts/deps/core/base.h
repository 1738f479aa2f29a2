/*
 * Declares an empty Base type with no includes of its own.
 */
#pragma once
struct Base {};
