// The fixed structure of the counting view. It holds only the view's own texts; every value from
// the back end is put in later as text (inventory-count.js).
const MARKUP = `
<header class="inventory-hero">
  <div>
    <h1 tabindex="-1">Demirbaş Sayımı</h1>
    <p>Fiziksel demirbaş barkodlarını okutun. Sayım kitap, raf, ödünç, iade veya kayıp durumunu değiştirmez.</p>
  </div>
  <div class="inventory-toolbar">
    <button type="button" data-action="back">Demirbaş Kitaplara Dön</button>
    <button type="button" data-action="refresh">Durumu Yenile</button>
  </div>
</header>
<p id="inventory-live" class="inventory-live" role="status" aria-live="polite" aria-atomic="true"></p>
<p id="inventory-error" class="inventory-error" role="alert" hidden></p>
<details class="card inventory-selector" aria-label="Sayım seçimi" open>
  <summary>Sayım seçimi ve yeni sayım</summary>
  <div class="inventory-selector-body">
    <form id="inventory-start" class="inventory-start">
      <div class="inventory-field">
        <label for="inventory-new-name">Yeni sayım adı</label>
        <input id="inventory-new-name" name="name" type="text" maxlength="120" autocomplete="off" placeholder="Örn: 2026 yıl sonu sayımı" />
      </div>
      <button type="submit" class="primary">Yeni Sayım Başlat</button>
    </form>
    <div class="inventory-field">
      <label for="inventory-sessions">Kayıtlı sayımlar</label>
      <select id="inventory-sessions"><option value="">Sayım seçin</option></select>
    </div>
    <p class="inventory-help">Açık sayım otomatik kaydedilir; sayfayı kapatıp daha sonra devam edebilirsiniz. Aynı anda bir açık sayım tutulur.</p>
  </div>
</details>
<div class="inventory-work" hidden>
  <section class="card inventory-overview">
    <h2 id="inventory-name"></h2>
    <p id="inventory-summary"></p>
    <p id="inventory-scope" class="inventory-help">Ödünçte, gecikmiş veya önceden kayıp olan kitaplar kapsamdan çıkarılmaz. Açık sayım mevcut envanterle karşılaştırılır; tamamlanan sonuçlar sonradan değişmez.</p>
  </section>
  <section class="card inventory-scanner" aria-label="Barkodla sayım">
    <form id="inventory-scan" class="inventory-scan">
      <label for="inventory-barcode">Kitap demirbaş barkodu</label>
      <div class="inventory-scan-row">
        <input id="inventory-barcode" name="barcode" type="text" maxlength="50" autocomplete="off" aria-describedby="inventory-scan-help" />
        <button type="submit" class="primary">Sayıma Ekle</button>
      </div>
      <p id="inventory-scan-help" class="inventory-help">ISBN değil, kütüphanenin demirbaş etiketini okutun ve Enter'a basın. Aynı barkod iki kez sayılmaz.</p>
    </form>
    <p id="inventory-queue" class="inventory-queue" role="status" aria-live="polite"></p>
    <div class="inventory-actions">
      <button type="button" data-action="resume" hidden>Bekleyen Barkodları İşle</button>
      <button type="button" data-action="undo">Son Okutulanı Geri Al</button>
      <button type="button" data-action="preview" class="primary">Sayım Sonucunu Göster</button>
    </div>
    <div class="inventory-table-wrap" role="region" aria-label="Okutulan kitaplar tablosu" tabindex="0">
      <table>
        <caption>Son okutulan kitaplar</caption>
        <thead><tr><th scope="col">Barkod / ID</th><th scope="col">Kitap Adı</th><th scope="col">İşlem</th></tr></thead>
        <tbody id="inventory-scans"></tbody>
      </table>
    </div>
    <nav class="inventory-pager" aria-label="Okutulan kitap sayfaları">
      <button type="button" data-action="scan-prev">Önceki</button>
      <span id="inventory-scan-page"></span>
      <button type="button" data-action="scan-next">Sonraki</button>
    </nav>
  </section>
  <section class="card inventory-results" aria-label="Sayım sonucu" hidden>
    <h2 tabindex="-1">Sayımda Bulunamayan Kitaplar</h2>
    <p class="inventory-help">Bu liste kesin kayıp kararı değildir. Hiçbir kitap otomatik kayıp işaretlenmez.</p>
    <div class="inventory-actions">
      <button type="button" data-action="continue">Okutmaya Dön</button>
      <button type="button" data-action="xlsx">Excel İndir</button>
      <button type="button" data-action="pdf">PDF İndir</button>
    </div>
    <div class="inventory-table-wrap" role="region" aria-label="Sayımda bulunamayan kitaplar tablosu" tabindex="0">
      <table>
        <caption>Okutulmayan demirbaşlar; mevcut durum yalnız bilgi amaçlıdır</caption>
        <thead>
          <tr>
            <th scope="col">Barkod / ID</th><th scope="col">ISBN</th><th scope="col">Kitap Adı</th>
            <th scope="col">Yazar</th><th scope="col">Raf Numarası</th><th scope="col">Mevcut Durum</th>
          </tr>
        </thead>
        <tbody id="inventory-missing"></tbody>
      </table>
    </div>
    <nav class="inventory-pager" aria-label="Bulunamayan kitap sayfaları">
      <button type="button" data-action="missing-prev">Önceki</button>
      <span id="inventory-missing-page"></span>
      <button type="button" data-action="missing-next">Sonraki</button>
    </nav>
    <div id="inventory-finish" class="inventory-finish">
      <div class="inventory-check">
        <input id="inventory-confirm" type="checkbox" />
        <label for="inventory-confirm">Sonuçları inceledim. Sayımı tamamlayıp bu sonuçları saklamak istiyorum.</label>
      </div>
      <button type="button" data-action="finish" class="primary" disabled>Sayımı Tamamla</button>
    </div>
  </section>
</div>
`;

export function inventoryMarkup() {
  const holder = document.createElement("div");
  holder.className = "inventory-root";
  holder.innerHTML = MARKUP;
  return holder;
}
