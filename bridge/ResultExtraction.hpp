#pragma once

#include <string>
#include <vector>

class txArray;

namespace cmddistributor {

class IIPResult;

// The text of a function's first output in `outputs` (the caller keeps the arrays). A
// one-element cell stands for its element. Throws the host checks' errors when there is no
// output or it is no text, std::runtime_error "feval returned null." for a null first output.
std::u16string convertOutputsToText(const std::vector<txArray*>& outputs);

// Takes the text out of a delivered result record, which must be an FEvalResult (else
// std::bad_cast); the record can be read once. A record that carries an interpreter error
// raises that cmddistributor::RuntimeException instead and stays readable.
std::u16string extractTextResult(IIPResult& delivered);

} // namespace cmddistributor
