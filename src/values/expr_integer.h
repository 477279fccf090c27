// Expressions of integers only, such as "n < 2", "i + 1" or "a * b - c":
// their operands are integer literals, A_Index and plain variables, their
// operators integer ones, their calls those of built-ins with an integer
// form (Mod, Abs). While every variable read holds an integer they
// are worked out on a few machine integers, without the general evaluator's
// frame and tokens; otherwise the general evaluator takes them, so every
// rule for text, floats and numeric strings stays in one place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/script_line.h"
#include "values/expr_scan.h"

struct ExprToken;

// Whether a postfix array has that shape (checked once, when compiled).
bool IsIntegerOnlyPostfix(const ExprToken* postfix, size_t count);
// Whether an integer-only postfix array is two operands and an operator.
bool IsIntegerPair(const ExprToken* postfix, size_t count);
// Marks the integer-only parts of a postfix array (see ExprToken::IntegerRun):
// the longest one starting at each token not already inside a marked one.
void MarkIntegerRuns(ExprToken* postfix, size_t count);

// The value of an integer-only expression; false, having changed nothing,
// when an operand does not hold an integer now or an operator's result is
// not one (// by zero).
bool TryIntegerValue(const CompiledExpression& form, int64_t& value);
// The same for `count` tokens that form an integer-only part of a postfix
// array (as marked by MarkIntegerRuns, or a whole integer-only one).
bool TryIntegerRun(const ExprToken* postfix, size_t count, int64_t& value);

// The truth of argument `argIndex` of a condition line (if, while) when it
// is integer-only and every operand holds an integer now; false when the
// general evaluator must decide. Inline, as loops ask it on every pass.
inline bool QuickCondition(const ScriptLine& line, int argIndex, bool& truth) {
  const auto* form = static_cast<const CompiledExpression*>(line.ArgList[argIndex].CompiledForm);
  int64_t value = 0;
  if (!form || !form->IntegerOnly || !TryIntegerValue(*form, value)) return false;
  truth = value != 0;
  return true;
}
