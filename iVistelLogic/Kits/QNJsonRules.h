// The logic modules' rules for reading a service's JSON values. A reply is
// parsed (comments allowed) into a tree, then each member is read by one of
// the rules below; a value that a rule cannot convert makes the whole reply
// unreadable: the rule answers false and the caller keeps what it had. No
// exception leaves these helpers.
//
//   integer: null 0, an integer in the signed 32-bit range as it is, false 0
//            and true 1, a real in that range cut toward zero; anything else
//            (text, array, object, out of range) does not convert.
//   text:    null "", a text as it is, an integer or real in decimal as a
//            standard stream prints it, "false" and "true"; arrays and
//            objects do not convert.
//   truth:   null false, a number when not zero, a text when not empty, a
//            boolean itself, an array or object when it has members.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Parses text as one JSON document, comments collected; false (out null)
// when it is not JSON.
bool QNJsonParse(const std::string& text, Json::Value& out);
// The same for a file's whole content; false when it cannot be read.
bool QNJsonParseFile(const std::string& path, Json::Value& out);

bool QNJsonInt(const Json::Value& value, int32_t& out);
bool QNJsonText(const Json::Value& value, std::string& out);
bool QNJsonTruth(const Json::Value& value, bool& out);

// The member of an object, or null for a missing key; false when value is
// neither an object nor null (its members cannot be asked for).
bool QNJsonMember(const Json::Value& value, const char* key, Json::Value& out);

// The rules over a member of an object: false when the member cannot be
// asked for (QNJsonMember) or its value does not convert. An array member
// reads as itself, a missing or null one as null (empty).
bool QNJsonMemberInt(const Json::Value& value, const char* key, int32_t& out);
bool QNJsonMemberText(const Json::Value& value, const char* key, std::string& out);
bool QNJsonMemberArray(const Json::Value& value, const char* key, Json::Value& out);
