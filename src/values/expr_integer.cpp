#include "values/expr_integer.h"

#include "base/portability.h"
#include "values/expr_compiler.h"
#include "values/expr_operators.h"
#include "values/expr_scan.h"
#include "values/expr_token.h"
#include "values/thread_settings.h"
#include "values/values_state.h"
#include "values/variable.h"

namespace {

// Longest postfix taken this way; its operand stack fits on the machine stack.
constexpr size_t kMaxIntegerTokens = 32;

bool IsIntegerOperand(const ExprToken& token) {
  switch (token.Symbol) {
    case ExprSymbol::Integer: return true;
    case ExprSymbol::RawWord: return token.PreParsed != nullptr;
    case ExprSymbol::RuntimeRef: return !token.Parts || token.Parts == g_ExprLoopIndexMarker;
    default: return false;
  }
}

bool IsIntegerBinaryOperator(ExprSymbol symbol) {
  if (IsExprComparison(symbol)) return true;
  switch (symbol) {
    case ExprSymbol::Add:
    case ExprSymbol::Subtract:
    case ExprSymbol::Multiply:
    case ExprSymbol::FloorDivide:
    case ExprSymbol::BitOr:
    case ExprSymbol::BitXor:
    case ExprSymbol::BitAnd:
    case ExprSymbol::ShiftLeft:
    case ExprSymbol::ShiftRight: return true;
    default: return false;
  }
}

// A call of a built-in that has an integer form, with its arguments
// written out; a method or dynamic call has no function of its own here.
bool IsIntegerCall(const ExprToken& token) {
  if (token.Symbol != ExprSymbol::Call) return false;
  const ExprCall& call = *token.CallInfo;
  return call.Func && call.Func->IntegerCall && !call.ExpandLast && call.ParamCount >= call.Func->MinParams &&
         call.ParamCount <= call.Func->MaxParams;
}

// The integer an operand holds now; false when it holds anything else.
QRV_ALWAYS_INLINE bool OperandInteger(const ExprToken& token, int64_t& value) {
  switch (token.Symbol) {
    case ExprSymbol::Integer: value = token.ValueInt64; return true;
    case ExprSymbol::RawWord: value = *token.PreParsed; return true;
    default:
      if (token.Parts == g_ExprLoopIndexMarker) {
        value = Values().CurrentThread->LoopIndex;
        return true;
      }
      if (token.Var->PeekInteger(value)) return true;
      return token.Var->ResolveAlias()->PeekInteger(value);
  }
}

// The operand count after `token` in an integer-only postfix array that
// held `depth` values before it; kNotInteger when the token cannot be part
// of one there.
constexpr size_t kNotInteger = static_cast<size_t>(-1);
size_t IntegerDepthAfter(const ExprToken& token, size_t depth) {
  if (IsIntegerOperand(token)) return depth + 1;
  if (IsIntegerBinaryOperator(token.Symbol)) return depth < 2 ? kNotInteger : depth - 1;
  if (token.Symbol == ExprSymbol::Negate) return depth < 1 ? kNotInteger : depth;
  if (IsIntegerCall(token)) {
    const auto params = static_cast<size_t>(token.CallInfo->ParamCount);
    return params == 0 || depth < params ? kNotInteger : depth - (params - 1);
  }
  return kNotInteger;
}

}  // namespace

bool IsIntegerOnlyPostfix(const ExprToken* postfix, size_t count) {
  // A lone operand keeps the general way: its value may be text that only
  // looks like a number, which the line must see as it is.
  if (count < 2 || count > kMaxIntegerTokens) return false;
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    // A short circuit or ternary link means more than plain arithmetic.
    if (postfix[i].Circuit) return false;
    depth = IntegerDepthAfter(postfix[i], depth);
    if (depth == kNotInteger) return false;
  }
  return depth == 1 && !IsIntegerOperand(postfix[count - 1]);
}

void MarkIntegerRuns(ExprToken* postfix, size_t count) {
  for (size_t start = 0; start < count;) {
    // The longest run from here that leaves one value: a subtree of the
    // expression. A circuit link ends it, as the linked operator must see
    // that value; the token with the link may still end the run.
    size_t longest = 0;
    size_t depth = 0;
    for (size_t i = start; i < count && i - start < kMaxIntegerTokens; ++i) {
      depth = IntegerDepthAfter(postfix[i], depth);
      if (depth == kNotInteger) break;
      if (depth == 1 && !IsIntegerOperand(postfix[i])) longest = i - start + 1;
      if (postfix[i].Circuit) break;
    }
    // Fewer than three tokens ("-n") save nothing.
    if (longest >= 3) {
      postfix[start].IntegerRun = static_cast<uint16_t>(longest);
      start += longest;
    } else {
      ++start;
    }
  }
}

bool IsIntegerPair(const ExprToken* postfix, size_t count) {
  return count == 3 && IsIntegerOperand(postfix[0]) && IsIntegerOperand(postfix[1]) &&
         IsIntegerBinaryOperator(postfix[2].Symbol);
}

bool TryIntegerValue(const CompiledExpression& form, int64_t& value) {
  const ExprToken* postfix = form.Postfix;
  if (form.IntegerPair) {
    int64_t a = 0, b = 0;
    return OperandInteger(postfix[0], a) && OperandInteger(postfix[1], b) &&
           IntegerResult(postfix[2].Symbol, a, b, value);
  }
  return TryIntegerRun(postfix, form.PostfixCount, value);
}

bool TryIntegerRun(const ExprToken* postfix, size_t count, int64_t& value) {
  int64_t stack[kMaxIntegerTokens];
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    const ExprToken& token = postfix[i];
    const ExprSymbol symbol = token.Symbol;
    if (IsExprOperand(symbol)) {
      if (!OperandInteger(token, stack[depth])) return false;
      ++depth;
    } else if (symbol == ExprSymbol::Negate) {
      stack[depth - 1] = static_cast<int64_t>(0 - static_cast<uint64_t>(stack[depth - 1]));
    } else if (symbol == ExprSymbol::Call) {
      depth -= static_cast<size_t>(token.CallInfo->ParamCount);
      if (!token.CallInfo->Func->IntegerCall(stack + depth, stack[depth])) return false;
      ++depth;
    } else {
      --depth;
      if (!IntegerResult(symbol, stack[depth - 1], stack[depth], stack[depth - 1])) return false;
    }
  }
  value = stack[0];
  return true;
}
