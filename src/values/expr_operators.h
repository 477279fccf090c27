// Internal to the evaluator: the frame that owns one evaluation's temporary
// memory, the conversions every operator uses (numeric type, integer, float,
// truth and text of a token) and the operators themselves.
//
// Invariants: texts handed out by a frame stay valid, zero-terminated, until
// the frame ends; an ObjectRef token on the operand stack owns one reference
// (operators never release their operands' references: the main loop does).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/result_code.h"
#include "values/expr_eval.h"
#include "values/expr_token.h"
#include "values/numeric_text.h"

class IObject;
struct ScriptLine;

// Wrapping integer arithmetic: overflow is defined as two's complement.
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSubtract(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMultiply(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Two integers under an integer operator (a comparison, + - *, //, the bit
// and shift operators); false for any other operator and for // by zero,
// whose results are not integers. Inline: the integer-only paths of
// conditions and arithmetic ask it on every pass of a loop.
inline bool IntegerResult(ExprSymbol op, int64_t a, int64_t b, int64_t& value) {
  switch (op) {
    case ExprSymbol::Equal:
    case ExprSymbol::EqualExact: value = a == b; return true;
    case ExprSymbol::NotEqual: value = a != b; return true;
    case ExprSymbol::Greater: value = a > b; return true;
    case ExprSymbol::Less: value = a < b; return true;
    case ExprSymbol::GreaterOrEqual: value = a >= b; return true;
    case ExprSymbol::LessOrEqual: value = a <= b; return true;
    case ExprSymbol::Add: value = WrapAdd(a, b); return true;
    case ExprSymbol::Subtract: value = WrapSubtract(a, b); return true;
    case ExprSymbol::Multiply: value = WrapMultiply(a, b); return true;
    case ExprSymbol::FloorDivide:
      if (!b) return false;  // yields ""
      // The one quotient that does not fit wraps to itself; others truncate toward zero.
      value = a == std::numeric_limits<int64_t>::min() && b == -1 ? a : a / b;
      return true;
    case ExprSymbol::BitOr: value = a | b; return true;
    case ExprSymbol::BitXor: value = a ^ b; return true;
    case ExprSymbol::BitAnd: value = a & b; return true;
    case ExprSymbol::ShiftLeft: value = static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)); return true;
    case ExprSymbol::ShiftRight: value = a >> (b & 63); return true;  // arithmetic
    default: return false;
  }
}

// A piece of text: characters and their count (a terminator follows them).
struct TextPiece {
  const wchar_t* Chars = L"";
  size_t Length = 0;
};

// Room for the text of an integer or float token.
inline constexpr size_t kNumberTextChars = kFloatTextChars;

// The temporary memory of one evaluation: text in the shared arena while it
// is short and the arena budget lasts, heap blocks beyond. Everything is
// released when the frame ends.
class EvalFrame {
 public:
  explicit EvalFrame(ScriptLine& line);
  ~EvalFrame();
  EvalFrame(const EvalFrame&) = delete;
  EvalFrame& operator=(const EvalFrame&) = delete;

  ScriptLine& Line() const { return line_; }
  // Room for `chars` characters and a terminator; null after "Out of memory."
  // was reported (with `detail`).
  wchar_t* AllocText(size_t chars, std::wstring_view detail = {});
  // Takes over a heap block (AllocVarHeap) to be freed with the frame; Fail
  // (block freed) after "Out of memory." was reported.
  ResultCode AdoptHeapBlock(wchar_t* block);
  // Arena memory for the operand stack and working tokens; null after the
  // error was reported.
  void* AllocWork(size_t bytes);
  // Remembers the latest joined text, so that the next join onto it may
  // grow it instead of copying it. The arena keeps the note, and forgets it
  // when any evaluation gives memory back; the text can grow only while it
  // is the arena's newest piece, which the arena checks.
  void NoteJoined(wchar_t* text, size_t length);
  // Room for `extraChars` more after the noted joined text when `text` is
  // it and its memory can grow in place: the text (its length unchanged
  // until the caller writes), else null.
  wchar_t* ExtendJoined(const wchar_t* text, size_t extraChars);
  // The noted joined text (null when none) and its length.
  const wchar_t* Joined() const;
  size_t JoinedLength() const;

 private:
  // One more heap block for the frame, counted against the limit.
  bool KeepHeapBlock(wchar_t* block);

  ScriptLine& line_;
  size_t markChunk_;
  size_t markUsed_;
  size_t arenaChars_ = 0;
  // The heap blocks to free: a few inline, the rest in arena memory taken
  // when they outgrow it (a frame lives on the native stack of every nested
  // call, so it stays small).
  static constexpr size_t kInlineHeapBlocks = 4;
  wchar_t* inlineHeap_[kInlineHeapBlocks];
  wchar_t** heap_ = inlineHeap_;  // only the first heapCount_ are set
  size_t heapCount_ = 0;
};

// The numeric type of a token: Integer and Float tokens are themselves, a
// variable answers from its cache, a word is classified (an integer literal
// by its pre-parsed value); every other token, quoted text included, is not
// numeric.
NumericKind NumericTypeOf(ExprToken& token);
// The token as an integer (floats truncated, text by the base-10/16 rules).
int64_t IntegerOf(ExprToken& token);
// The token as a double.
double FloatOf(ExprToken& token);
// The truth rule: objects are true, numbers when not zero, text by its value.
bool TruthOf(ExprToken& token);
// The object a token stands for (itself or its variable's), or null.
IObject* ObjectOf(const ExprToken& token);
// The text form of a token: numbers formatted by the thread's formats into
// `numberBuffer` (kNumberTextChars), objects empty; false after reporting
// "Out of memory." while fetching a built-in variable's text.
bool TextOf(EvalFrame& frame, ExprToken& token, wchar_t* numberBuffer, TextPiece& piece);

// A binary operator other than Comma, the assignments and Concat, by the
// numeric rules when both operands are numbers, else by the text rules.
ResultCode EvalBinary(ExprSymbol op, EvalFrame& frame, ExprToken& left, ExprToken& right, ExprToken& result);
// Joins the text forms of two operands: String when either was a String,
// else RawWord.
ResultCode EvalConcat(EvalFrame& frame, ExprToken& left, ExprToken& right, ExprToken& result);
// A prefix or postfix operator on one operand (Negate to Deref, Not, WordNot,
// the increments, Or and And reached without a short circuit).
ResultCode EvalUnary(ExprSymbol op, EvalFrame& frame, ExprToken& operand, ExprToken& result);
// An assignment, plain or compound, whose left side must be a variable.
ResultCode EvalAssign(ExprSymbol op, EvalFrame& frame, ExprToken& left, ExprToken& right, ExprToken& result);
