// A chunk of a history's dates, each with its Instrument objects, as the
// arrays _engine.build_history takes. Read natively because a worker thread
// holds the GIL while it encodes: encoded in Python, the quotes of a history
// cost a third of what its curves do, and every worker would wait on them.
#include "bindings/input_arrays.h"
#include "bindings/registration.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Each date's quotes as the engine takes them. The codes themselves are the
// package's: kinds and tenor units from its tables, any other maturity (a
// date, ON/TN, a FRA's months, a contract, a dated swap) from its function.
class quote_encoder {
public:
    quote_encoder(py::object instrument_type, py::object tenor_type, py::dict kind_codes, py::dict tenor_units,
                  py::object other_codes)
        : instrument_type_(std::move(instrument_type)), tenor_type_(std::move(tenor_type)),
          kind_codes_(std::move(kind_codes)), tenor_units_(std::move(tenor_units)),
          other_codes_(std::move(other_codes)), spot_unit_(tenor_units_["D"].cast<std::int32_t>()) {}

    // (todays, kinds, units, counts, rates, offsets, start_units, start_counts,
    // unusable): a date whose quotes are not a list or tuple of Instrument
    // goes to the engine with none, its place listed in `unusable`.
    py::tuple encode(const py::list &chunk) const {
        encoded out;
        out.offsets.push_back(0);
        std::vector<std::int64_t> unusable;
        for (const py::handle item : chunk) {
            if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 2) {
                throw py::value_error("a chunk's items must be (date, quotes) pairs");
            }
            const auto date_quotes = py::reinterpret_borrow<py::tuple>(item);
            out.todays.push_back(date_quotes[0].attr("toordinal")().cast<std::int64_t>());
            if (!encode_date(date_quotes[1], out)) {
                out.truncate(static_cast<std::size_t>(out.offsets.back()));
                unusable.push_back(static_cast<std::int64_t>(out.todays.size() - 1));
            }
            out.offsets.push_back(static_cast<std::int64_t>(out.kinds.size()));
        }
        return py::make_tuple(to_array(out.todays), to_array(out.kinds), to_array(out.units), to_array(out.counts),
                              to_array(out.rates), to_array(out.offsets), to_array(out.start_units),
                              to_array(out.start_counts), to_array(unusable));
    }

private:
    struct encoded {
        std::vector<std::int64_t> todays, counts, offsets, start_counts;
        std::vector<std::int32_t> kinds, units, start_units;
        std::vector<double> rates;
        // A history's dates mostly share their tenors' objects: each is read
        // once. Each is held here, so that no other object takes its address.
        struct tenor_code {
            py::object tenor;
            std::int32_t unit;
            std::int64_t count;
        };
        std::unordered_map<PyObject *, tenor_code> tenor_codes;

        void truncate(std::size_t quotes) {
            kinds.resize(quotes);
            units.resize(quotes);
            counts.resize(quotes);
            rates.resize(quotes);
            start_units.resize(quotes);
            start_counts.resize(quotes);
        }
    };

    // False when the quotes cannot be a date's: the caller says why.
    bool encode_date(const py::handle &quotes, encoded &out) const {
        if (!PyList_Check(quotes.ptr()) && !PyTuple_Check(quotes.ptr())) {
            return false;
        }
        const py::sequence items = py::reinterpret_borrow<py::sequence>(quotes);
        for (const py::handle quote : items) {
            const int is_instrument = PyObject_IsInstance(quote.ptr(), instrument_type_.ptr());
            if (is_instrument < 0) {
                throw py::error_already_set();
            }
            if (is_instrument == 0) {
                return false;
            }
            encode_quote(quote.ptr(), out);
        }
        return true;
    }

    // The C API straight: at a few hundred thousand quotes a history, pybind11's
    // accessors and casters would cost as much again as the reads themselves.
    void encode_quote(PyObject *quote, encoded &out) const {
        const py::object kind = attribute(quote, kind_);
        out.kinds.push_back(code(kind_codes_, kind.ptr()));
        const py::object maturity = attribute(quote, maturity_);
        if (Py_TYPE(maturity.ptr()) == reinterpret_cast<PyTypeObject *>(tenor_type_.ptr())) {
            auto known = out.tenor_codes.find(maturity.ptr());
            if (known == out.tenor_codes.end()) {
                const std::int32_t unit = code(tenor_units_, attribute(maturity.ptr(), unit_).ptr());
                const std::int64_t count = integer(attribute(maturity.ptr(), count_).ptr());
                known = out.tenor_codes.emplace(maturity.ptr(), encoded::tenor_code{maturity, unit, count}).first;
            }
            out.units.push_back(known->second.unit);
            out.counts.push_back(known->second.count);
            out.rates.push_back(real(attribute(quote, rate_).ptr()));
            out.start_units.push_back(spot_unit_);
            out.start_counts.push_back(0);
            return;
        }
        const py::tuple codes = other_codes_(py::handle(quote)).cast<py::tuple>();
        out.units.push_back(static_cast<std::int32_t>(integer(codes[0].ptr())));
        out.counts.push_back(integer(codes[1].ptr()));
        out.rates.push_back(real(codes[2].ptr()));
        out.start_units.push_back(static_cast<std::int32_t>(integer(codes[3].ptr())));
        out.start_counts.push_back(integer(codes[4].ptr()));
    }

    static py::object attribute(PyObject *object, const py::str &name) {
        PyObject *value = PyObject_GetAttr(object, name.ptr());
        if (value == nullptr) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::object>(value);
    }

    static std::int32_t code(const py::dict &codes, PyObject *key) {
        PyObject *value = PyDict_GetItemWithError(codes.ptr(), key);  // borrowed
        if (value == nullptr) {
            if (!PyErr_Occurred()) {
                PyErr_SetObject(PyExc_KeyError, key);
            }
            throw py::error_already_set();
        }
        return static_cast<std::int32_t>(integer(value));
    }

    static std::int64_t integer(PyObject *value) {
        const long long result = PyLong_AsLongLong(value);
        if (result == -1 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        return result;
    }

    static double real(PyObject *value) {
        const double result = PyFloat_AsDouble(value);
        if (result == -1.0 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        return result;
    }

    py::object instrument_type_, tenor_type_;
    py::dict kind_codes_, tenor_units_;
    py::object other_codes_;
    std::int32_t spot_unit_;
    // Interned, as the names of attributes are: looked up for every quote.
    static py::str interned(const char *name) {
        return py::reinterpret_steal<py::str>(PyUnicode_InternFromString(name));
    }
    py::str kind_ = interned("kind"), maturity_ = interned("maturity"), rate_ = interned("rate"),
            unit_ = interned("unit"), count_ = interned("count");
};

}  // namespace

void register_quote_encoder(py::module_ &m) {
    py::class_<quote_encoder>(m, "QuoteEncoder",
                              "Encodes chunks of (date, quotes) for build_history with the package's codes.")
        .def(py::init<py::object, py::object, py::dict, py::dict, py::object>(), py::arg("instrument_type"),
             py::arg("tenor_type"), py::arg("kind_codes"), py::arg("tenor_units"), py::arg("other_codes"))
        .def("encode", &quote_encoder::encode, py::arg("chunk"),
             "(todays, kinds, units, counts, rates, offsets, start_units, start_counts, unusable): a date whose "
             "quotes are not a list or tuple of Instrument has none, its place in unusable.");
}

}  // namespace ostrel::curves
