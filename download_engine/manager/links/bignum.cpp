#include "manager/links/bignum.h"

#include <cstring>

#include "platform/zs_result.h"

namespace {

constexpr uint32_t kMax = BIGNUM_MAX_DIGITS;

void set_zero(bignum* r) {
    std::memset(r, 0, sizeof *r);
    r->n = 1;
}

// Copies count digits (leading zeros allowed) into r and normalises it;
// ZS_ERR_OUT_OF_RANGE (r zero) when the value needs more than kMax digits.
int store(bignum* r, const uint32_t* digits, uint32_t count) {
    while (count > 1 && digits[count - 1] == 0) --count;
    if (count > kMax) {
        set_zero(r);
        return ZS_ERR_OUT_OF_RANGE;
    }
    bignum out;
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.digit, digits, count * sizeof digits[0]);
    out.n = count == 0 ? 1 : count;
    *r = out;
    return ZS_OK;
}

bool is_zero(const bignum* a) { return a->n == 1 && a->digit[0] == 0; }

// r -= (m * q) << (32 * shift), where the caller knows the product is not above r.
void sub_scaled(bignum* r, const bignum* m, uint32_t q, uint32_t shift) {
    uint32_t product[kMax + 1] = {};
    uint64_t carry = 0;
    for (uint32_t i = 0; i < m->n; ++i) {
        uint64_t t = uint64_t{m->digit[i]} * q + carry;
        product[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    product[m->n] = static_cast<uint32_t>(carry);
    uint32_t digits[kMax] = {};
    std::memcpy(digits, r->digit, sizeof digits);
    int64_t borrow = 0;
    for (uint32_t i = shift; i < r->n; ++i) {
        uint32_t k = i - shift;
        int64_t t = int64_t{digits[i]} - (k <= m->n ? int64_t{product[k]} : 0) - borrow;
        borrow = t < 0 ? 1 : 0;
        digits[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    store(r, digits, r->n);
}

// acc = (x * y) mod m, one digit of y at a time; x < m and m has at most kMax - 2 digits.
int mul_mod(bignum* r, const bignum* x, const bignum* y, const bignum* m) {
    bignum acc;
    bignum term;
    int result = bignum_mul_word(&acc, x, y->digit[y->n - 1]);
    if (result == ZS_OK) result = bignum_mod(&acc, &acc, m);
    for (uint32_t i = y->n - 1; result == ZS_OK && i-- > 0;) {
        if (!is_zero(&acc)) {  // acc * 2^32
            std::memmove(acc.digit + 1, acc.digit, acc.n * sizeof acc.digit[0]);
            acc.digit[0] = 0;
            ++acc.n;
        }
        result = bignum_mul_word(&term, x, y->digit[i]);
        if (result == ZS_OK) result = bignum_add(&acc, &acc, &term);
        if (result == ZS_OK) result = bignum_mod(&acc, &acc, m);
    }
    if (result != ZS_OK) {
        set_zero(r);
        return result;
    }
    *r = acc;
    return ZS_OK;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

void bignum_set_word(bignum* r, uint32_t w) {
    set_zero(r);
    r->digit[0] = w;
}

int bignum_cmp(const bignum* a, const bignum* b) {
    if (a->n != b->n) return a->n > b->n ? 1 : -1;
    for (uint32_t i = a->n; i-- > 0;)
        if (a->digit[i] != b->digit[i]) return a->digit[i] > b->digit[i] ? 1 : -1;
    return 0;
}

int bignum_add(bignum* r, const bignum* a, const bignum* b) {
    if (!r || !a || !b) return ZS_ERR_BAD_ARGUMENT;
    uint32_t digits[kMax + 1] = {};
    uint32_t n = a->n > b->n ? a->n : b->n;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t t = uint64_t{a->digit[i]} + b->digit[i] + carry;
        digits[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    digits[n] = static_cast<uint32_t>(carry);
    return store(r, digits, n + 1);
}

int bignum_add_word(bignum* r, const bignum* a, uint32_t w) {
    if (!r || !a) return ZS_ERR_BAD_ARGUMENT;
    bignum b;
    bignum_set_word(&b, w);
    return bignum_add(r, a, &b);
}

int bignum_sub(bignum* r, const bignum* a, const bignum* b) {
    if (!r || !a || !b) return ZS_ERR_BAD_ARGUMENT;
    if (bignum_cmp(a, b) <= 0) {
        set_zero(r);
        return ZS_OK;
    }
    uint32_t digits[kMax] = {};
    int64_t borrow = 0;
    for (uint32_t i = 0; i < a->n; ++i) {
        int64_t t = int64_t{a->digit[i]} - b->digit[i] - borrow;
        borrow = t < 0 ? 1 : 0;
        digits[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    return store(r, digits, a->n);
}

int bignum_mul(bignum* r, const bignum* a, const bignum* b) {
    if (!r || !a || !b) return ZS_ERR_BAD_ARGUMENT;
    if (b->n == 1) return bignum_mul_word(r, a, b->digit[0]);
    uint32_t digits[2 * kMax] = {};
    for (uint32_t i = 0; i < a->n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < b->n; ++j) {
            uint64_t t = uint64_t{a->digit[i]} * b->digit[j] + digits[i + j] + carry;
            digits[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        digits[i + b->n] = static_cast<uint32_t>(carry);
    }
    return store(r, digits, a->n + b->n);
}

int bignum_mul_word(bignum* r, const bignum* a, uint32_t w) {
    if (!r || !a) return ZS_ERR_BAD_ARGUMENT;
    uint32_t digits[kMax + 1] = {};
    uint64_t carry = 0;
    for (uint32_t i = 0; i < a->n; ++i) {
        uint64_t t = uint64_t{a->digit[i]} * w + carry;
        digits[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    digits[a->n] = static_cast<uint32_t>(carry);
    return store(r, digits, a->n + 1);
}

int bignum_div_word(bignum* r, const bignum* a, uint32_t w) {
    if (!r || !a || w == 0) return ZS_ERR_BAD_ARGUMENT;
    uint32_t digits[kMax] = {};
    uint64_t rest = 0;
    for (uint32_t i = a->n; i-- > 0;) {
        uint64_t t = rest << 32 | a->digit[i];
        digits[i] = static_cast<uint32_t>(t / w);
        rest = t % w;
    }
    return store(r, digits, a->n);
}

uint32_t bignum_mod_word(const bignum* a, uint32_t w) {
    if (!a || w == 0) return 0;
    uint64_t rest = 0;
    for (uint32_t i = a->n; i-- > 0;) rest = (rest << 32 | a->digit[i]) % w;
    return static_cast<uint32_t>(rest);
}

int bignum_mod(bignum* r, const bignum* a, const bignum* m) {
    if (!r || !a || !m || is_zero(m)) return ZS_ERR_BAD_ARGUMENT;
    bignum rest = *a;
    const uint64_t m_top = m->digit[m->n - 1];
    while (bignum_cmp(&rest, m) >= 0) {
        const uint32_t top = rest.digit[rest.n - 1];
        if (top == m_top && rest.n == m->n) {
            bignum_sub(&rest, &rest, m);
            break;
        }
        // Quotient estimates from the top digits never overshoot, so each
        // step takes at least one m off and leaves a remainder >= 0.
        if (top > m_top || rest.n == m->n) {
            sub_scaled(&rest, m, static_cast<uint32_t>(top / (m_top + 1)), rest.n - m->n);
        } else {
            uint64_t top2 = uint64_t{top} << 32 | rest.digit[rest.n - 2];
            sub_scaled(&rest, m, static_cast<uint32_t>(top2 / (m_top + 1)), rest.n - m->n - 1);
        }
    }
    *r = rest;
    return ZS_OK;
}

int bignum_from_hex(bignum* r, const char* text, uint32_t length) {
    if (!r || (!text && length > 0)) return ZS_ERR_BAD_ARGUMENT;
    uint32_t first = 0;
    while (first < length && hex_value(text[first]) == 0) ++first;
    if (length - first > kMax * 8) {
        set_zero(r);
        return ZS_ERR_OUT_OF_RANGE;
    }
    uint32_t digits[kMax] = {};
    for (uint32_t k = 0; k < length - first; ++k)
        digits[k / 8] |= static_cast<uint32_t>(hex_value(text[length - 1 - k])) << (4 * (k % 8));
    return store(r, digits, kMax);
}

int bignum_to_hex(const bignum* a, char* buffer, uint32_t length) {
    if (!a || !buffer) return ZS_ERR_BAD_ARGUMENT;
    std::memset(buffer, 0, length);
    if (8 * a->n >= length) return -1;
    static const char kDigits[] = "0123456789ABCDEF";
    uint32_t used = 0;
    for (uint32_t i = a->n; i-- > 0;) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            uint32_t v = a->digit[i] >> shift & 0xF;
            if (used == 0 && v == 0) continue;
            buffer[used++] = kDigits[v];
        }
    }
    if (used == 0) buffer[used++] = '0';
    buffer[used] = '\0';
    return ZS_OK;
}

int bignum_mod_exp(bignum* r, const bignum* base, const bignum* exponent, const bignum* modulus) {
    if (!r || !base || !exponent || !modulus || is_zero(modulus)) return ZS_ERR_BAD_ARGUMENT;
    // Every step adds a shifted remainder to a product: two digits above the modulus.
    if (modulus->n > kMax - 2) return ZS_ERR_OUT_OF_RANGE;
    bignum one;
    bignum_set_word(&one, 1);
    if (is_zero(exponent)) return bignum_mod(r, &one, modulus);
    bignum x;
    int result = bignum_mod(&x, base, modulus);
    if (result != ZS_OK) return result;
    bignum current = x;
    uint32_t top = exponent->digit[exponent->n - 1];
    int top_bit = 31;
    while ((top >> top_bit & 1) == 0) --top_bit;
    for (uint32_t i = exponent->n; result == ZS_OK && i-- > 0;) {
        for (int bit = (i == exponent->n - 1 ? top_bit : 32) - 1; result == ZS_OK && bit >= 0; --bit) {
            result = mul_mod(&current, &current, &current, modulus);
            if (result == ZS_OK && (exponent->digit[i] >> bit & 1)) result = mul_mod(&current, &x, &current, modulus);
        }
    }
    if (result != ZS_OK) {
        set_zero(r);
        return result;
    }
    *r = current;
    return ZS_OK;
}
