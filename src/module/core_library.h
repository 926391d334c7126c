// What ostrel uses of the core object library. The library is loaded into the
// interpreter before this module and owns every object declared here; the
// module reads the members shown and calls the out-of-line functions, nothing
// else. Both sides compile this same declaration.
#pragma once

#include "interpolation/curve_points.h"

#include <pybind11/pybind11.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#define OSTREL_CORE_API __attribute__((visibility("default")))

class BTraitable;
class BTrait;  // a trait descriptor; the module only passes pointers on

class OSTREL_CORE_API BTraitableProcessor {
public:
    virtual ~BTraitableProcessor();
    static BTraitableProcessor *create_default();
    // A new reference to the value of `trait` on `traitable`.
    virtual pybind11::object get_trait_value(BTraitable *traitable, BTrait *trait);
};

class OSTREL_CORE_API ThreadContext {
public:
    static ThreadContext *current_context();
    // Used as a stack: the last element is the thread's current processor.
    std::deque<BTraitableProcessor *> processor_stack;
};

class OSTREL_CORE_API BTraitableClass {
public:
    BTraitableClass(pybind11::object ident, const std::vector<std::string> &trait_names);
    ~BTraitableClass();
    BTraitableClass(const BTraitableClass &) = delete;
    BTraitableClass &operator=(const BTraitableClass &) = delete;

    // The trait called `name` (a str), or null when the class has none.
    BTrait *find_trait(const pybind11::object &name) const;

    // Makes every later find_trait throw std::runtime_error(message), so that
    // callers' handling of a failing library can be exercised.
    void fail_lookups_with(std::string message);

    const std::vector<std::unique_ptr<BTrait>> &traits() const { return traits_; }

    // Stands for the class in messages; may be null.
    pybind11::object ident;

private:
    std::vector<std::unique_ptr<BTrait>> traits_;
    std::string lookup_failure_;
};

class OSTREL_CORE_API BTraitable {
public:
    explicit BTraitable(BTraitableClass *cls);
    virtual ~BTraitable();

    BTraitableClass *traitable_class;
    pybind11::dict trait_values;  // trait name -> value
};

// Sorted points keyed by K; both vectors always have the same length.
template <typename K>
class CurveTemplate {
public:
    std::vector<K> keys;
    std::vector<double> values;

    void set_point(K key, double value) { ostrel::set_curve_point(keys, values, key, value); }
};

class OSTREL_CORE_API BDateCurve : public CurveTemplate<int> {
public:
    // The rate at `date`, a datetime.date or an int ordinal.
    double value(const pybind11::object &date) const;
    // The beginning of time as a datetime.date, or None when it is not set.
    pybind11::object beginning_of_time_as_date() const;

    pybind11::object beginning_of_time;  // a datetime.date or None
};

// The casters go with the declarations, so that no translation unit casts these
// types without them.
#include "module/core_type_caster.h"
