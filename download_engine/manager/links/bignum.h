// Fixed-size unsigned big numbers for the member client's textbook RSA:
// 32-bit digits, least significant first, in a fixed array (no allocation).
// Every operation may write its result over one of its arguments.
//
// Results: 0, or ZS_ERR_OUT_OF_RANGE when a result would need more than
// BIGNUM_MAX_DIGITS digits (the out number is then zero), or
// ZS_ERR_BAD_ARGUMENT for a null argument or a division by zero.
#pragma once

#include <cstdint>

#define BIGNUM_MAX_DIGITS 35  // largest value 2^1120 - 1

// Kept normalised: 1 <= n <= 35, digit[n - 1] != 0 unless the number is
// zero (n = 1, digit 0), and every digit at or above n is 0.
struct bignum {
    uint32_t n;                          // digits in use
    uint32_t digit[BIGNUM_MAX_DIGITS];   // least significant first
};

void bignum_set_word(bignum* r, uint32_t w);  // r = w

// 1 when a > b, -1 when a < b, 0 when equal.
int bignum_cmp(const bignum* a, const bignum* b);
int bignum_add(bignum* r, const bignum* a, const bignum* b);
int bignum_add_word(bignum* r, const bignum* a, uint32_t w);
int bignum_sub(bignum* r, const bignum* a, const bignum* b);  // 0 when a <= b
int bignum_mul(bignum* r, const bignum* a, const bignum* b);
int bignum_mul_word(bignum* r, const bignum* a, uint32_t w);
int bignum_div_word(bignum* r, const bignum* a, uint32_t w);  // quotient
int bignum_mod(bignum* r, const bignum* a, const bignum* m);
uint32_t bignum_mod_word(const bignum* a, uint32_t w);        // 0 for w = 0
// length characters, most significant first; "0"-"9", "A"-"F", "a"-"f" are
// digits, any other character counts as 0.
int bignum_from_hex(bignum* r, const char* text, uint32_t length);
// Upper-case digits without leading zeros ("0" for zero) and a terminator;
// -1 when 8 * n is not below length (the buffer is then left empty).
int bignum_to_hex(const bignum* a, char* buffer, uint32_t length);
// r = base ^ exponent mod modulus (1 mod modulus for exponent 0).
int bignum_mod_exp(bignum* r, const bignum* base, const bignum* exponent, const bignum* modulus);
