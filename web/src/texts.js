// Fixed texts of the page, some of them shared with the back end.

// The security mode of a database whose key lives in the system key store.
export const VAULT_SECURITY_MODE = "Sistem anahtar kasası";

export const PRODUCT_NAME = "Sorvek Zozeduduv";

// The messages of a number field outside its limits. The browser's own come from its catalogue,
// and WebKit's Turkish one lacks them; numbers are written with a decimal comma.
export const NUMBER_FIELD_TEXTS = {
  badInput: "Geçerli bir sayı girin.",
  rangeUnderflow: (min) => `Değer en az ${min} olmalıdır.`,
  rangeOverflow: (max) => `Değer en fazla ${max} olmalıdır.`,
  wholeNumber: "Değer tam sayı olmalıdır.",
  nearestValue: (value) => `Geçerli bir değer girin. En yakın geçerli değer ${value}.`,
  nearestValues: (lower, upper) => `Geçerli bir değer girin. En yakın geçerli değerler ${lower} ve ${upper}.`,
};
