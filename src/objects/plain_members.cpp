// Member requests that nothing but fields can answer (see the header).
#include "objects/plain_members.h"

#include "objects/field_tokens.h"
#include "objects/func.h"
#include "objects/func_call.h"
#include "objects/object_invoke.h"
#include "objects/object_methods.h"
#include "objects/param_list.h"
#include "values/expr_operators.h"
#include "values/variable.h"

namespace {

// Chains deeper than this (or a loop of bases) take the general way, which
// reports a runaway chain.
constexpr int kMaxPlainDepth = 100;

// Where a key's request ends along a chain of plain Objects.
enum class Outcome { General, Missing, Found };
struct ChainField {
  Outcome Result = Outcome::General;
  ObjectField* Field = nullptr;
  Object* Owner = nullptr;
};

// An Object that answers requests only through the general rules: not the
// default base, whose own invocation adds to them.
Object* PlainObject(IObject* held) {
  if (!held || TagOf(held) != ObjectTag::Object) return nullptr;
  auto* object = static_cast<Object*>(held);
  return object == &MetaObject() ? nullptr : object;
}

// Walks the object and its bases for the key. General when something other
// than a field would take part: a meta-function of `metaBit` met before the
// field, a property, a base that is not a plain Object, a chain too deep.
// `insertAt` (may be null) gets the place of a new key in the object itself.
ChainField FindInChain(Object& object, const ObjectKey& key, uint8_t metaBit, size_t* insertAt) {
  Object* at = &object;
  for (int depth = 0; depth < kMaxPlainDepth; ++depth) {
    if (at->HoldsMetaKey(metaBit)) return {};
    if (ObjectField* field = at->FindField(key, at == &object ? insertAt : nullptr)) {
      if (field->IsObject() && TagOf(field->ObjectValue) == ObjectTag::Property) return {};
      return {Outcome::Found, field, at};
    }
    IObject* base = at->Base();
    if (!base) return {Outcome::Missing, nullptr, nullptr};
    at = PlainObject(base);
    if (!at) return {};
  }
  return {};
}

// The key "base" (any case) has an answer of its own when no field holds it.
bool IsBaseKey(const ObjectKey& key) {
  return key.Kind == KeyKind::Text && key.Text.size() == 4 && EqualsNoCase(key.Text, L"base");
}

// Holds a reference to the object while a request that may run script
// code is on it.
class Held {
 public:
  explicit Held(Object& object) : object_(object) { object_.AddRef(); }
  ~Held() { object_.Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Object& object_;
};

// Runs what a chain lookup found for a call: a script function with the
// object as "this", or the built-in method of that name when no field
// holds it. False for anything else (the general way calls it).
bool RunFound(Object& object, const ChainField& found, const ObjectKey& key, ExprToken& result, ExprToken** args,
              int count, ResultCode& ran) {
  if (found.Result == Outcome::Found) {
    Func* func = found.Field->IsObject() ? AsFunc(found.Field->ObjectValue) : nullptr;
    if (!func) return false;
    Held holder(object);
    ExprToken self;
    self.SetObject(&object);
    ParamList list;
    list.Push(&self);
    list.Append(args, count);
    ran = CallFunctionChecked(*func, result, list.Data(), list.Count(), false);
  } else {
    const ObjectMethod* method = key.Kind == KeyKind::Text ? FindObjectMethod(key.Text) : nullptr;
    if (method) {
      Held holder(object);
      ran = method->Run(object, result, args, count);
    } else {
      ran = ResultCode::NotHandled;
    }
  }
  ran = SettleAnswer(ran, result);
  return true;
}

}  // namespace

bool GetPlainMember(ExprToken& target, ExprToken& key, ExprToken& result) {
  Object* object = PlainObject(ObjectOf(target));
  if (!object || key.Symbol == ExprSymbol::Omitted) return false;
  wchar_t buffer[kFloatTextChars];
  const ObjectKey objectKey = KeyOfToken(key, buffer);
  const ChainField found = FindInChain(*object, objectKey, Object::kMetaGet, nullptr);
  if (found.Result == Outcome::General || (found.Result == Outcome::Missing && IsBaseKey(objectKey))) return false;
  if (found.Result == Outcome::Found) ResultOfField(*found.Field, result);
  return true;
}

bool SetPlainMember(ExprToken& target, ExprToken& key, ExprToken& value, ExprToken& result) {
  Object* object = PlainObject(ObjectOf(target));
  if (!object || key.Symbol == ExprSymbol::Omitted) return false;
  wchar_t buffer[kFloatTextChars];
  const ObjectKey objectKey = KeyOfToken(key, buffer);
  size_t insertAt = 0;
  const ChainField found = FindInChain(*object, objectKey, Object::kMetaSet, &insertAt);
  if (found.Result == Outcome::General) return false;
  ObjectField* field = found.Owner == object ? found.Field : nullptr;
  if (!field) {
    // A base's field of the key does not take the store: the object gets
    // its own field.
    if (IsBaseKey(objectKey)) return false;
    field = object->InsertField(objectKey, insertAt);
    if (!field) return true;  // no memory: the store does nothing
  }
  Held holder(*object);
  StoreAndRead(*field, value, result);
  return true;
}

bool CallPlainMember(ExprToken& target, ExprToken& name, ExprToken& result, ExprToken** args, int count,
                     ResultCode& ran) {
  Object* object = PlainObject(ObjectOf(target));
  if (!object || name.Symbol == ExprSymbol::Omitted || !StackHasRoom(false)) return false;
  wchar_t buffer[kFloatTextChars];
  const ObjectKey key = KeyOfToken(name, buffer);
  const ChainField found = FindInChain(*object, key, Object::kMetaCall, nullptr);
  if (found.Result == Outcome::General) return false;
  return RunFound(*object, found, key, result, args, count, ran);
}

bool CallPlainMethod(Object& object, std::wstring_view name, ExprToken& result, ExprToken** args, int count,
                     ResultCode& ran) {
  if (PlainObject(&object) != &object || !StackHasRoom(false)) return false;
  const ObjectKey key = ObjectKey::OfText(name);
  const ChainField found = FindInChain(object, key, Object::kMetaCall, nullptr);
  if (found.Result == Outcome::General) return false;
  return RunFound(object, found, key, result, args, count, ran);
}
