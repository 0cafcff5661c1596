// The user messages of result codes: the logic modules' own error codes and
// the results of the member login and of the network.
#pragma once

#include <string>

// The message of a logic error code: "" for 0, "未知错误" for a code without one.
void GetLogicErrorMessage(std::string& out, const int& code);
// The message of a login or network result; a code without one gives
// "遇到一个未知错误。", a line break and "错误码为:" with the code. The text
// is constant or the calling thread's own and stays valid until its next call.
const char* GetLoginResultMessage(int code);
