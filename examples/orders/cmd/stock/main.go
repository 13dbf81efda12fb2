// Command stock serves the warehouse's stock levels and takes reservations
// against them.
package main

import (
	"context"
	"database/sql"
	"encoding/json"
	"fmt"
	"log"
	"net/http"
	"os"
	"strconv"
	"time"

	_ "github.com/lib/pq"
)

const stockTable = "public.stock"

const selectLevel = `
	SELECT sku, on_hand, reserved
	  FROM ` + stockTable + `
	 WHERE sku = $1`

const reserve = "UPDATE " + stockTable + " SET reserved = reserved + $2 WHERE sku = $1 AND on_hand - reserved >= $2"

type server struct {
	db      *sql.DB
	timeout time.Duration
}

type level struct {
	SKU      string `json:"sku"`
	OnHand   int    `json:"on_hand"`
	Reserved int    `json:"reserved"`
}

func (s *server) level(w http.ResponseWriter, r *http.Request) {
	ctx, cancel := context.WithTimeout(r.Context(), s.timeout)
	defer cancel()
	var l level
	err := s.db.QueryRowContext(ctx, selectLevel, r.URL.Query().Get("sku")).Scan(&l.SKU, &l.OnHand, &l.Reserved)
	if err == sql.ErrNoRows {
		http.NotFound(w, r)
		return
	}
	if err != nil {
		http.Error(w, err.Error(), http.StatusInternalServerError)
		return
	}
	json.NewEncoder(w).Encode(l)
}

// reserve holds stock for an order and records the reservation, in one transaction.
func (s *server) reserve(w http.ResponseWriter, r *http.Request) {
	sku := r.FormValue("sku")
	qty, err := strconv.Atoi(r.FormValue("qty"))
	if err != nil || qty <= 0 {
		http.Error(w, "bad quantity", http.StatusBadRequest)
		return
	}
	err = s.inTx(r.Context(), func(tx *sql.Tx) error {
		res, err := tx.ExecContext(r.Context(), reserve, sku, qty)
		if err != nil {
			return err
		}
		if n, _ := res.RowsAffected(); n == 0 {
			return fmt.Errorf("not enough %s in stock", sku)
		}
		_, err = tx.Exec(`INSERT INTO stock_reservations (sku, qty, order_id)
		                  VALUES ($1, $2, $3)`, sku, qty, r.FormValue("order"))
		return err
	})
	if err != nil {
		http.Error(w, err.Error(), http.StatusConflict)
		return
	}
	w.WriteHeader(http.StatusNoContent)
}

// history lists one SKU's latest movements in one warehouse.
func (s *server) history(w http.ResponseWriter, r *http.Request) {
	warehouse := r.URL.Query().Get("warehouse")
	limit, _ := strconv.Atoi(r.URL.Query().Get("limit"))
	query := fmt.Sprintf("SELECT moved_at, qty FROM stock_movements WHERE sku = $1 AND warehouse = '%s' ORDER BY moved_at DESC LIMIT %d",
		warehouse, limit)
	rows, err := s.db.Query(query, r.URL.Query().Get("sku"))
	if err != nil {
		http.Error(w, err.Error(), http.StatusInternalServerError)
		return
	}
	defer rows.Close()
	for rows.Next() {
		var at time.Time
		var qty int
		if err := rows.Scan(&at, &qty); err != nil {
			log.Print(err)
			return
		}
		fmt.Fprintf(w, "%s\t%d\n", at.Format(time.RFC3339), qty)
	}
}

func (s *server) inTx(ctx context.Context, work func(*sql.Tx) error) error {
	tx, err := s.db.BeginTx(ctx, nil)
	if err != nil {
		return err
	}
	if err := work(tx); err != nil {
		tx.Rollback()
		return err
	}
	return tx.Commit()
}

func main() {
	db, err := sql.Open("postgres", os.Getenv("STOCK_DSN"))
	if err != nil {
		log.Fatal(err)
	}
	s := &server{db: db, timeout: 2 * time.Second}
	http.HandleFunc("/stock", s.level)
	http.HandleFunc("/stock/reserve", s.reserve)
	http.HandleFunc("/stock/history", s.history)
	log.Fatal(http.ListenAndServe(":8081", nil))
}
