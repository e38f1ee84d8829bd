// The Secret Service store. Every operation addresses the service anew (libsecret keeps one
// shared proxy per process) and frees what libsecret hands back, wiping the secret's copy.
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <string>

namespace sorvek {
namespace {

// Entries are found by service and account; the schema name is the service name too.
const SecretSchema* entry_schema() {
    // Static, so the returned pointer stays valid for the whole process. The entry with a null
    // name ends the attribute list. Without the flag for ignoring names, searches match the schema
    // name as well as the attributes.
    static const SecretSchema schema = {
        "tr.sorvek.desktop.database",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The search attributes of one entry, released with the object. The table has no destroy functions
// and stores borrowed pointers, so the account string must outlive it; the store's methods declare
// the name first for that reason. Copying is forbidden because two owners would release the same
// table twice.
struct Attributes {
    explicit Attributes(const std::string& account) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        // GLib needs a null-terminated string here, which data() gives only because the constant
        // views a whole literal.
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(kSecretServiceName.data()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

// Holds one reference to the service for the length of an operation. A failed connection leaves
// the pointer null, which callers must check before use and report as unreachable; the error's
// details are dropped.
struct ServiceRef {
    ServiceRef() {
        GError* error = nullptr;
        // The session is opened at once because secrets are transferred through it.
        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (error != nullptr) g_error_free(error);
    }
    ~ServiceRef() {
        if (service != nullptr) g_object_unref(service);
    }
    ServiceRef(const ServiceRef&) = delete;
    ServiceRef& operator=(const ServiceRef&) = delete;
    SecretService* service = nullptr;
};

// All calls are synchronous and block the calling thread, possibly while the user answers an
// unlock prompt.
class SecretServiceStore final : public SecretStore {
public:
    SecretResult<void> write(std::string_view account, std::span<const std::uint8_t> secret) override {
        ServiceRef ref;
        if (ref.service == nullptr) return std::unexpected(SecretError::unreachable);
        const std::string name(account);
        Attributes attributes(name);
        // The length is passed explicitly, so a secret may contain zero bytes.
        SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                              static_cast<gssize>(secret.size()), "application/octet-stream");
        // The label is only for display in key managers; look-ups go by the attributes, so its
        // wording does not affect them.
        const std::string label = "Sorvek veritabanı anahtarı (anahtar kasası 1) " + name;
        GError* error = nullptr;
        const gboolean stored = secret_service_store_sync(ref.service, entry_schema(), attributes.table,
                                                          SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                          nullptr, &error);
        // Our reference is released before the result is examined, so success and failure both
        // free it.
        secret_value_unref(value);
        if (error != nullptr) g_error_free(error);
        if (!stored) return std::unexpected(SecretError::failed);
        return {};
    }

    SecretResult<SecretBytes> read(std::string_view account) override {
        ServiceRef ref;
        if (ref.service == nullptr) return std::unexpected(SecretError::unreachable);
        const std::string name(account);
        Attributes attributes(name);
        GError* error = nullptr;
        SecretValue* value = secret_service_lookup_sync(ref.service, entry_schema(), attributes.table, nullptr, &error);
        // The error is tested before the null value, because a failed look-up and a missing entry
        // both give null and only the error tells failed from not_found.
        if (error != nullptr) {
            g_error_free(error);
            if (value != nullptr) secret_value_unref(value);
            return std::unexpected(SecretError::failed);
        }
        if (value == nullptr) return std::unexpected(SecretError::not_found);
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // This must come before the release below, since bytes points into memory owned by value.
        SecretBytes secret(reinterpret_cast<const std::uint8_t*>(bytes), length);
        secret_value_unref(value);  // libsecret keeps the value in its own wiped memory
        return secret;
    }

    SecretResult<void> remove(std::string_view account) override {
        ServiceRef ref;
        if (ref.service == nullptr) return std::unexpected(SecretError::unreachable);
        const std::string name(account);
        Attributes attributes(name);
        GError* error = nullptr;
        // FALSE without an error means nothing matched: a missing entry counts as removed.
        secret_service_clear_sync(ref.service, entry_schema(), attributes.table, nullptr, &error);
        // Only an error counts as failure, so removing the same account twice succeeds both times.
        if (error != nullptr) {
            g_error_free(error);
            return std::unexpected(SecretError::failed);
        }
        return {};
    }
};

}  // namespace

// Creating the store contacts nothing; an absent service first shows as unreachable from an
// operation.
std::shared_ptr<SecretStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace sorvek
