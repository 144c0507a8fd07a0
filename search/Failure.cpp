/*
 * Turns failures into the codes and Spanish descriptions the user sees: each FailureCode has a
 * fixed description, the exception being handled is sorted into a FailureReport, and that report
 * is shown as an error message box.
 */
#include "search/Failure.h"

#include "platform/UserInterface.h"

#include <new>

namespace {

const char* DescriptionOf(FailureCode code) {
    switch (code) {
    case FailureCode::InvalidArgument: return "Llamada a procedimiento o argumento no válidos";
    case FailureCode::Overflow: return "Desbordamiento";
    case FailureCode::OutOfMemory: return "Memoria insuficiente";
    case FailureCode::SubscriptOutOfRange: return "Subíndice fuera del intervalo";
    case FailureCode::Unexpected: return "Error inesperado";
    }
    // A value outside the named codes gets the description of Unexpected.
    return "Error inesperado";
}

} // namespace

RuntimeFailure::RuntimeFailure(FailureCode code) : RuntimeFailure(static_cast<int>(code), DescriptionOf(code)) {}

RuntimeFailure::RuntimeFailure(int code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

// Rethrowing the exception in flight lets the catch clauses sort it: a RuntimeFailure keeps its
// own code and text, bad_alloc becomes code 7, any other standard exception becomes 440 with its
// own text, and anything else becomes 440 with the stock text.
FailureReport DescribeCurrentFailure() {
    try {
        throw;
    } catch (const RuntimeFailure& failure) {
        return {failure.Code(), failure.what()};
    } catch (const std::bad_alloc&) {
        return {static_cast<int>(FailureCode::OutOfMemory), DescriptionOf(FailureCode::OutOfMemory)};
    } catch (const std::exception& failure) {
        return {static_cast<int>(FailureCode::Unexpected), failure.what()};
    } catch (...) {
        return {static_cast<int>(FailureCode::Unexpected), DescriptionOf(FailureCode::Unexpected)};
    }
}

void ShowFailure(platform::UserInterface& ui, const FailureReport& failure) {
    // Code 6, for example, gives the title "Error: 6".
    ui.ShowMessage(failure.description, platform::MessageIcon::Error, "Error: " + std::to_string(failure.code));
}
