// Big numbers against Python's integers on random operands, and the edge
// cases the member client relies on.
#include "manager/links/bignum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zs_result.h"

namespace {

// Uses EXPECT, not ASSERT, because ASSERT returns from its function with no value and so only
// compiles in a void one. A failed parse is recorded and the test goes on with whatever r holds.
bignum from(const std::string& hex) {
    bignum r;
    EXPECT_EQ(ZS_OK, bignum_from_hex(&r, hex.data(), static_cast<uint32_t>(hex.size()))) << hex;
    return r;
}

std::string hex(const bignum& a) {
    // Each digit holds 32 bits, or eight hex characters, so the widest number fits here with its
    // terminator.
    char text[BIGNUM_MAX_DIGITS * 8 + 1];
    EXPECT_EQ(ZS_OK, bignum_to_hex(&a, text, sizeof text));
    return text;
}

uint32_t word(const std::string& hex) { return static_cast<uint32_t>(std::stoul(hex, nullptr, 16)); }

// Every digit above n is 0 and the top digit in use is not (but for zero).
void expect_normal(const bignum& a, const std::string& what) {
    ASSERT_GE(a.n, 1u) << what;
    ASSERT_LE(a.n, static_cast<uint32_t>(BIGNUM_MAX_DIGITS)) << what;
    // Zero is stored as one digit with the value 0, so the test on the top digit starts at two
    // digits.
    if (a.n > 1) {
        EXPECT_NE(0u, a.digit[a.n - 1]) << what;
    }
    for (uint32_t i = a.n; i < BIGNUM_MAX_DIGITS; ++i) ASSERT_EQ(0u, a.digit[i]) << what;
}

TEST(Bignum, AgreesWithPythonOnRandomOperands) {
    std::string command = std::string("python3 '") + VOD_TEST_DATA_DIR + "/bignum_cases.py' 300 4135";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string all;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) all.append(chunk, got);
    // popen succeeds even when the command itself fails, because only the shell has to start. The
    // exit status shows a failed script, and it is read once the pipe has been drained.
    ASSERT_EQ(0, pclose(pipe)) << "python3 oracle failed";
    std::istringstream lines(all);
    std::string line;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string op;
        std::vector<std::string> args;
        in >> op;
        for (std::string arg; in >> arg;) args.push_back(arg);
        bignum r;
        bignum_set_word(&r, 0);
        // The last word of a line is the expected answer and the words before it are the operands.
        const std::string& expect = args.back();
        // Comparison and the word remainder return their answer directly, with no status and no
        // result number, so these two skip the checks on r below.
        if (op == "cmp") {
            bignum a = from(args[0]), b = from(args[1]);
            EXPECT_EQ(std::stoi(expect), bignum_cmp(&a, &b)) << line;
            ++cases;
            continue;
        }
        if (op == "modw") {
            bignum a = from(args[0]);
            EXPECT_EQ(word(expect), bignum_mod_word(&a, word(args[1]))) << line;
            ++cases;
            continue;
        }
        bignum a = from(args[0]);
        // A line whose operation matches none of the branches keeps -1 and fails the status check,
        // so an unknown name cannot pass unnoticed.
        int result = -1;
        if (op == "add") { bignum b = from(args[1]); result = bignum_add(&r, &a, &b); }
        if (op == "sub") { bignum b = from(args[1]); result = bignum_sub(&r, &a, &b); }
        if (op == "mul") { bignum b = from(args[1]); result = bignum_mul(&r, &a, &b); }
        if (op == "mod") { bignum b = from(args[1]); result = bignum_mod(&r, &a, &b); }
        if (op == "mulw") result = bignum_mul_word(&r, &a, word(args[1]));
        if (op == "divw") result = bignum_div_word(&r, &a, word(args[1]));
        if (op == "modexp") {
            bignum e = from(args[1]), m = from(args[2]);
            result = bignum_mod_exp(&r, &a, &e, &m);
        }
        ASSERT_EQ(ZS_OK, result) << line;
        expect_normal(r, line);
        EXPECT_EQ(expect, hex(r)) << line;
        ++cases;
    }
    // Nine operations are handled above and 300 was passed to the script: 9 * 300 = 2700. Without
    // this count, a script that printed nothing would pass.
    EXPECT_EQ(2700, cases);
}

TEST(Bignum, EdgeCases) {
    bignum a = from("10001");
    EXPECT_EQ(1u, a.n);
    EXPECT_EQ(65537u, a.digit[0]);
    bignum zero = from("0");
    EXPECT_EQ(1u, zero.n);
    EXPECT_EQ(0u, zero.digit[0]);
    EXPECT_EQ("0", hex(zero));
    // Characters that are no digits count as 0; leading zeros take no room.
    EXPECT_EQ("1A0F", hex(from("x1azf")));
    EXPECT_EQ("5", hex(from(std::string(400, '0') + "5")));

    bignum four = from("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(4u, four.n);
    char text[33];
    EXPECT_EQ(ZS_OK, bignum_to_hex(&four, text, 33));
    EXPECT_STREQ("123456789ABCDEF0123456789ABCDEF", text);
    // The text has 31 characters and would fit in 32 with its terminator, yet 32 is refused. The
    // room asked for covers whole digits, 4 * 8 + 1 = 33, before the leading zero is dropped.
    EXPECT_EQ(-1, bignum_to_hex(&four, text, 32));

    bignum r;
    // Equal operands cancel all four digits, so the count has to shrink back to the single digit
    // of zero.
    EXPECT_EQ(ZS_OK, bignum_sub(&r, &four, &four));
    EXPECT_EQ(1u, r.n);
    EXPECT_EQ(0u, r.digit[0]);

    bignum base, exponent, modulus;
    bignum_set_word(&base, 4);
    bignum_set_word(&exponent, 13);
    bignum_set_word(&modulus, 497);
    // 4^13 = 67108864 = 497 * 135027 + 445, and 445 is 1BD in hex.
    EXPECT_EQ(ZS_OK, bignum_mod_exp(&r, &base, &exponent, &modulus));
    EXPECT_EQ("1BD", hex(r));  // 445
    // The result may be written over an operand.
    EXPECT_EQ(ZS_OK, bignum_mod_exp(&base, &base, &exponent, &modulus));
    EXPECT_EQ("1BD", hex(base));
}

TEST(Bignum, RefusesWhatDoesNotFit) {
    const std::string top(BIGNUM_MAX_DIGITS * 8, 'F');
    bignum big = from(top);
    EXPECT_EQ(static_cast<uint32_t>(BIGNUM_MAX_DIGITS), big.n);
    bignum r;
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, bignum_from_hex(&r, ("1" + top).data(), static_cast<uint32_t>(top.size() + 1)));
    // Every digit of big is FFFFFFFF, so adding 1 carries out of the top digit. The refused sum
    // leaves 0 in r, which the next line checks.
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, bignum_add_word(&r, &big, 1));
    EXPECT_EQ("0", hex(r));
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, bignum_mul(&r, &big, &big));
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, bignum_mod_exp(&r, &big, &big, &big));
    bignum zero;
    bignum_set_word(&zero, 0);
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, bignum_div_word(&r, &big, 0));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, bignum_mod(&r, &big, &zero));
    // This call has no status to return, so a zero divisor gives 0, the same answer as a division
    // without remainder.
    EXPECT_EQ(0u, bignum_mod_word(&big, 0));
}

}  // namespace
