#include "iVistelLogic/Kits/QNJsonRules.h"

#include <json/reader.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

bool QNJsonParse(const std::string& text, Json::Value& out) {
    out = Json::Value();
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = true;
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
    } catch (const std::exception&) {
    }
    out = Json::Value();
    return false;
}

bool QNJsonParseFile(const std::string& path, Json::Value& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out = Json::Value();
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return QNJsonParse(text.str(), out);
}

bool QNJsonInt(const Json::Value& value, int32_t& out) {
    switch (value.type()) {
    case Json::nullValue: out = 0; return true;
    case Json::booleanValue: out = value.asBool() ? 1 : 0; return true;
    case Json::intValue:
    case Json::uintValue:
        if (!value.isInt()) return false;
        out = value.asInt();
        return true;
    case Json::realValue: {
        double d = std::trunc(value.asDouble());
        if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(d);
        return true;
    }
    default: return false;
    }
}

bool QNJsonText(const Json::Value& value, std::string& out) {
    std::ostringstream printed;
    switch (value.type()) {
    case Json::nullValue: out.clear(); return true;
    case Json::stringValue: out = value.asString(); return true;
    case Json::booleanValue: out = value.asBool() ? "true" : "false"; return true;
    case Json::intValue: printed << value.asInt64(); break;
    case Json::uintValue: printed << value.asUInt64(); break;
    case Json::realValue: printed << value.asDouble(); break;
    default: return false;
    }
    out = printed.str();
    return true;
}

bool QNJsonTruth(const Json::Value& value, bool& out) {
    switch (value.type()) {
    case Json::nullValue: out = false; break;
    case Json::booleanValue: out = value.asBool(); break;
    case Json::intValue: out = value.asInt64() != 0; break;
    case Json::uintValue: out = value.asUInt64() != 0; break;
    case Json::realValue: out = value.asDouble() != 0; break;
    case Json::stringValue: out = !value.asString().empty(); break;
    default: out = value.size() > 0; break;
    }
    return true;
}

bool QNJsonMember(const Json::Value& value, const char* key, Json::Value& out) {
    if (value.isNull()) {
        out = Json::Value();
        return true;
    }
    if (!value.isObject()) return false;
    out = value.get(key, Json::Value());
    return true;
}

bool QNJsonMemberInt(const Json::Value& value, const char* key, int32_t& out) {
    Json::Value member;
    return QNJsonMember(value, key, member) && QNJsonInt(member, out);
}

bool QNJsonMemberText(const Json::Value& value, const char* key, std::string& out) {
    Json::Value member;
    return QNJsonMember(value, key, member) && QNJsonText(member, out);
}

bool QNJsonMemberArray(const Json::Value& value, const char* key, Json::Value& out) {
    return QNJsonMember(value, key, out) && (out.isNull() || out.isArray());
}
