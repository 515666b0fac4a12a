name
	DIALOG_PANEL_FRAME_BOTTOM_LAST
image_filename
	
image_path
	$HERE
border_right_gap
	8
font_y_sz
	4
border_top_gap
	2
border_bottom_gap
	2
