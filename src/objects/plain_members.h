// Member requests that nothing but fields can answer. When an object and
// its bases are plain Objects with no meta-function of the request's kind
// and no property of the key on the way, a get, a store or a method call
// ends at the first field of the key up the chain (or at none). Such a
// request skips the general one's step-by-step invocation of each base,
// which repeats the key's conversion and the object's lookup at every
// level; the answer is the same.
#pragma once
#include "base/result_code.h"
#include "values/expr_token.h"
#include "values/object.h"

// x.key and x[key] with one key. False when the request must take the
// general way; otherwise `result` (empty on entry) holds the value.
bool GetPlainMember(ExprToken& target, ExprToken& key, ExprToken& result);

// x.key := value with one key. False when the request must take the
// general way; otherwise the value is stored and is also the result.
bool SetPlainMember(ExprToken& target, ExprToken& key, ExprToken& value, ExprToken& result);

// x.name(args): a function held up the chain runs with x as "this", or a
// built-in method runs when no field of the name exists. False when the
// request must take the general way; otherwise `ran` is the call's outcome
// as an operator answers it (an unanswered call is Ok with "").
bool CallPlainMember(ExprToken& target, ExprToken& name, ExprToken& result, ExprToken** args, int count,
                     ResultCode& ran);

// The same call on an Object whose method is named by C++ code (__New,
// __Init): false when it must take the general way.
bool CallPlainMethod(Object& object, std::wstring_view name, ExprToken& result, ExprToken** args, int count,
                     ResultCode& ran);
