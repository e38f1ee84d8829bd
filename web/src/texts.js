// Texts shared by the page and the back end.

// The security mode of a database whose key lives in the system key store.
export const VAULT_SECURITY_MODE = "Sistem anahtar kasası";

export const PRODUCT_NAME = "Sorvek Zozeduduv";
